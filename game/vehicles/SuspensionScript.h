#pragma once
// SuspensionScript: stretches and turns a suspension spring between its mount and wheel.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

// Turns and stretches a spring so that it spans from its mount to its wheel: thicker when
// compressed (up to 2), thinner when stretched (down to 0.75).
class SuspensionScript : public Component {
public:
    // Moves only drawn parts: idle while nothing draws.
    static constexpr bool kVisualOnly = true;
    Ref<Object> wheel;
    template <class V> void Fields(V& v) { v("wheel", wheel); }
    void Start() override;
    void Update() override;
    float referenceDistance() const { return referenceDistance_; }
    // (r, clamp((1 - r) × 2 + 1, 0.75, 2), 1) for a spring at r times its rest length.
    static Vector3 ScaleFor(float ratio);

private:
    float referenceDistance_ = 0.0f;
};

}  // namespace skarvel
