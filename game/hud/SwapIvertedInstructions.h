#pragma once
// Matches the ride's instruction pictures to the inverted-control settings: with the tilt
// inverted the forward and backward tilt pictures trade places, with the pedals inverted the
// accelerate and decelerate ones. Entries are paired by index.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

class SwapIvertedInstructions : public Component {
public:
    std::vector<Ref<RectTransform>> accelerate, decelerate, tiltForward, tiltBackward;

    template <class V> void Fields(V& v) {
        v("accelerate", accelerate);
        v("decelerate", decelerate);
        v("tiltForward", tiltForward);
        v("tiltBackward", tiltBackward);
    }

    void Start() override;

    // The two boxes trade their parents and their places on the screen; sizes stay.
    static void Swap(RectTransform* a, RectTransform* b);
};

}  // namespace skarvel
