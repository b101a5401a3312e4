#pragma once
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

// Children in a row or a column.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = true, childControlHeight = true;
    bool childForceExpandWidth = true, childForceExpandHeight = true;

    void SetLayout(int axis) override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool isVertical) : vertical_(isVertical) {}
    LayoutSizes Calculate(int axis) const override;
    void HashSettings(uint64_t& h) const override;
    template <class V> void CommonFields(V& v) {
        v("padding", padding);
        v("childAlignment", childAlignment);
        v("spacing", spacing);
        v("childControlWidth", childControlWidth);
        v("childControlHeight", childControlHeight);
        v("childForceExpandWidth", childForceExpandWidth);
        v("childForceExpandHeight", childForceExpandHeight);
    }

private:
    LayoutSizes ChildSizes(const RectTransform& child, int axis) const;
    bool vertical_;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    template <class V> void Fields(V& v) { CommonFields(v); }
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    template <class V> void Fields(V& v) { CommonFields(v); }
};

enum class GridCorner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
enum class GridAxis { Horizontal = 0, Vertical = 1 };
enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

// Children in cells of one size, filling rows (or columns) from a corner.
class GridLayoutGroup final : public LayoutGroup {
public:
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    GridCorner startCorner = GridCorner::UpperLeft;
    GridAxis startAxis = GridAxis::Horizontal;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    template <class V> void Fields(V& v) {
        v("padding", padding);
        v("childAlignment", childAlignment);
        v("cellSize", cellSize);
        v("spacing", spacing);
        v("startCorner", startCorner);
        v("startAxis", startAxis);
        v("constraint", constraint);
        v("constraintCount", constraintCount);
    }

    void SetLayout(int axis) override;

protected:
    LayoutSizes Calculate(int axis) const override;
    void HashSettings(uint64_t& h) const override;
};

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
