#pragma once
// The hat's flap shape. The driver's head sets the shape's weight every frame from how fast the
// head falls (0 at rest, about 100 and jittering in a hard fall); this shows it: the hat's front
// lifts about its back edge and the hat stretches a little, as if the wind got under it.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace skarvel {

class HeadCollisionScript;

class HatFlap : public Component {
public:
    // Moves only drawn parts: idle while nothing draws.
    static constexpr bool kVisualOnly = true;
    float maxLift = 28.0f;     // degrees the front lifts at full weight
    float maxStretch = 0.18f;  // extra height at full weight, share of the drawn height

    template <class V> void Fields(V& v) {
        v("maxLift", maxLift);
        v("maxStretch", maxStretch);
    }

    void Start() override;
    // After the head's per-frame update has set this frame's weight.
    void LateUpdate() override;

    // The shape for a weight: 0 rests, 100 and above is the full flap; below 0 (a rising head)
    // rests as well.
    void Apply(float weight);

private:
    Ref<HeadCollisionScript> head_;
    Quaternion restRotation_{1, 0, 0, 0};
    Vector3 restScale_{1, 1, 1};
};

}  // namespace skarvel
