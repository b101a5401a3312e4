#pragma once
// VibratingPartScript: shakes a vehicle part (engine, exhaust) between two angles.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace skarvel {

// Shakes a part (an engine, an exhaust) about the viewing axis between two limits every frame.
class VibratingPartScript : public Component {
public:
    float MinRotationLimit = 0.0f;
    float MaxRotationLimit = 0.0f;
    template <class V> void Fields(V& v) {
        v("MinRotationLimit", MinRotationLimit);
        v("MaxRotationLimit", MaxRotationLimit);
    }
    void Start() override;
    void Update() override;
    const Vector3& itemRotation() const { return itemRotation_; }

private:
    Vector3 itemRotation_{0, 0, 0};
};

}  // namespace skarvel
