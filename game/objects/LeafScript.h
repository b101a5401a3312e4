#pragma once
// LeafScript: a falling-leaves effect that stays ahead of the main camera.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

// A falling-leaves effect that keeps 4 units ahead of the main camera.
class LeafScript : public Component {
public:
    template <class V> void Fields(V&) {}
    void Start() override;
    void FixedUpdate() override;

private:
    Ref<Transform> cameraPosition_;
};

}  // namespace skarvel
