/*
 * Declares one layout algorithm shared by rows and columns, with a direction fixed at
 * construction. Calculate sums child sizes along that direction and takes the largest across it;
 * SetLayout then hands out the space one axis at a time.
 */
#pragma once
// Horizontal and vertical layout groups: children in a row or a column.
#include "engine/ui/LayoutGroup.h"

namespace skarvel {

// Children in a row or a column.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    // When off, a child keeps its own size on that axis and is only moved.
    bool childControlWidth = true, childControlHeight = true;
    // Raises each child's flexible share to at least 1, so spare space is spread even among
    // children that ask for none.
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

}  // namespace skarvel
