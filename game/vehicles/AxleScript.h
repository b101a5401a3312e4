#pragma once
// AxleScript: keeps an axle pointing at its wheel.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

// Turns the axle so that it points at its wheel.
class AxleScript : public Component {
public:
    Ref<Object> wheel;
    template <class V> void Fields(V& v) { v("wheel", wheel); }
    void Update() override;
};

}  // namespace skarvel
