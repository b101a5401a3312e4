#pragma once
// GridLayoutGroup: lays children out in equal cells from a chosen corner.
#include "engine/ui/LayoutGroup.h"

namespace skarvel {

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

}  // namespace skarvel
