#pragma once
// AxleScript: keeps an axle pointing at its wheel.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

// Turns the axle so that it points at its wheel.
class AxleScript : public Component {
public:
    // Moves only drawn parts: idle while nothing draws.
    static constexpr bool kVisualOnly = true;
    Ref<Object> wheel;
    template <class V> void Fields(V& v) { v("wheel", wheel); }
    void Update() override;
};

}  // namespace skarvel
