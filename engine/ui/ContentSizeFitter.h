#pragma once
// ContentSizeFitter: sizes a box to its own minimum or preferred layout size.
#include "engine/ui/LayoutGroup.h"

namespace skarvel {

enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

// Sizes its own box to its layout sizes (from a layout group or graphic beside it).
class ContentSizeFitter final : public LayoutController {
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    template <class V> void Fields(V& v) {
        v("horizontalFit", horizontalFit);
        v("verticalFit", verticalFit);
    }

    void SetLayout(int axis) override;
    uint64_t Signature() const override;
    int order() const override { return 0; }
};

}  // namespace skarvel
