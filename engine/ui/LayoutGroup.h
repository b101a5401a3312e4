#pragma once
// LayoutSizes, LayoutController and LayoutGroup: the layout's shared base and size queries.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

class RectTransform;

// Min, preferred and flexible size of a box on one axis, as a layout sees it.
struct LayoutSizes {
    float min = 0, preferred = 0, flexible = 0;
};

// A box's layout sizes on axis 0 (x) or 1 (y): from its layout group and graphic, overridden
// by its LayoutElement.
LayoutSizes LayoutSizesOf(const RectTransform& rt, int axis);
// Whether a layout group should place this child.
bool TakesPartInLayout(const RectTransform& rt);

// Base of the components that size themselves or their children. The layout pass (see
// LayoutRebuilder) runs them once per frame, when anything they depend on changed.
class LayoutController : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    // Sets sizes and positions on one axis (0 x, then 1 y).
    virtual void SetLayout(int axis) = 0;
    // A digest of every input to its layout; a change reruns the pass.
    virtual uint64_t Signature() const = 0;
    // Groups run after a size fitter on the same object.
    virtual int order() const = 0;
};

// Places its active children (those with a RectTransform and not ignoring layout).
class LayoutGroup : public LayoutController {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Its own layout sizes on an axis, from its children (cached for one pass).
    LayoutSizes Totals(int axis) const;
    void OnEnable() override;
    void OnDisable() override;
    int order() const override { return 1; }
    uint64_t Signature() const override;

protected:
    virtual LayoutSizes Calculate(int axis) const = 0;
    const std::vector<RectTransform*>& Children() const;
    // Fraction of spare room before the content on an axis (0 left/top .. 1 right/bottom).
    float AlignmentOnAxis(int axis) const;
    // Offset from the left / top edge of content `required` units long on an axis.
    float StartOffset(int axis, float required) const;
    // Anchors the child to the top-left and places it `pos` units in, `size` long.
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos);
    virtual void HashSettings(uint64_t& h) const;

private:
    mutable std::vector<RectTransform*> children_;
    mutable uint64_t childrenPass_ = ~uint64_t(0);
    mutable LayoutSizes totals_[2];
    mutable uint64_t totalsPass_[2] = {~uint64_t(0), ~uint64_t(0)};
};

}  // namespace skarvel
