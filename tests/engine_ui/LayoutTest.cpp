/*
 * Checks that row, column and grid groups put their children at exact rectangles, and that an
 * unchanged scene costs no layout pass. A test adds a group to a box, gives it children and runs a
 * frame before it reads any rectangle. The tests with a case table rebuild the scene for each
 * case. At the fixture's 1920x1080 the canvas scale is 1, so world and canvas units agree, with y
 * growing upwards.
 */
#include "UiFixture.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"

namespace skarvel {
namespace {

using Layout = UiFixture;

// A negative request counts as unset: with -1 a child takes no surplus of its own. The 30x30 size
// shows only on an axis the group does not control.
LayoutElement* Child(Object* parent, const std::string& name, float minW, float prefW, float flexW) {
    Object* o = Object::Create(name, &parent->transform());
    o->AddComponent<RectTransform>()->SetSizeDelta({30, 30});
    auto* e = o->AddComponent<LayoutElement>();
    e->minWidth = minW;
    e->preferredWidth = prefW;
    e->flexibleWidth = flexW;
    return e;
}

// At width 400, padding (20) and gaps (10) leave 370. The children prefer 200 in all, so 170 is
// surplus: 56.667 each when expanding, or all of it for a single flexible child, 100 + 170 = 270.
// At width 130 only 100 is left, between the minimum of 60 and the preferred 200, so each child
// goes 40/140 of the way up: 20 + 30 * 0.2857 = 28.571.
TEST_F(Layout, RowSharesWidthByMinPreferredAndFlexible) {
    struct Case {
        const char* what;
        float width;
        bool control, expand;
        TextAnchor align;
        float flexMiddle;
        float x[3], w[3];
    } cases[] = {
        {"expand spreads the surplus evenly", 400, true, true, TextAnchor::UpperLeft, -1,
         {10, 121.667f, 283.333f}, {106.667f, 156.667f, 106.667f}},
        {"a flexible child takes the surplus", 400, true, false, TextAnchor::UpperLeft, 1,
         {10, 65, 340}, {50, 270, 50}},
        {"no flexibles: aligned as a block", 400, true, false, TextAnchor::MiddleCenter, -1,
         {95, 150, 255}, {50, 100, 50}},
        {"too narrow: between min and preferred", 130, true, false, TextAnchor::UpperLeft, -1,
         {10, 43.571f, 91.429f}, {28.571f, 42.857f, 28.571f}},
        {"uncontrolled sizes keep their own width", 400, false, false, TextAnchor::UpperLeft, -1,
         {10, 45, 80}, {30, 30, 30}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        canvas = MakeCanvas("Canvas", 0);
        auto* row = Box(canvas, "row", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {c.width, 100});
        auto* g = row->object()->AddComponent<HorizontalLayoutGroup>();
        g->padding = {10, 10, 10, 10};
        g->spacing = 5;
        g->childControlWidth = c.control;
        g->childForceExpandWidth = c.expand;
        g->childAlignment = c.align;
        RectTransform* kids[3];
        kids[0] = Child(row->object(), "a", 20, 50, -1)->GetComponent<RectTransform>();
        kids[1] = Child(row->object(), "b", 20, 100, c.flexMiddle)->GetComponent<RectTransform>();
        kids[2] = Child(row->object(), "c", 20, 50, -1)->GetComponent<RectTransform>();
        // Ignored and inactive children take no room.
        Child(row->object(), "ignored", 500, 500, 1)->ignoreLayout = true;
        Child(row->object(), "inactive", 500, 500, 1)->object()->SetActive(false);
        Frame();
        for (int i = 0; i < 3; ++i) {
            Rect r = kids[i]->worldRect();
            EXPECT_NEAR(r.x, c.x[i], 0.01f) << i;
            EXPECT_NEAR(r.width, c.w[i], 0.01f) << i;
            // Heights are controlled and expanded into the padded box.
            EXPECT_NEAR(r.y, 10, 0.01f) << i;
            EXPECT_NEAR(r.height, 80, 0.01f) << i;
        }
    }
}

// The fitted height is 3 * 40 for the rows, 2 * 10 for the gaps and 10 of padding: 150. The column
// hangs from the top of the canvas, so its lower edge is at 1080 - 150 = 930 and moves down as it
// grows.
TEST_F(Layout, ColumnWithFitterGrowsToItsChildrenAndRerunsOnlyWhenSomethingChanged) {
    auto* col = Box(canvas, "col", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {200, 10});
    auto* g = col->object()->AddComponent<VerticalLayoutGroup>();
    g->padding = {0, 0, 5, 5};
    g->spacing = 10;
    g->childForceExpandHeight = false;
    auto* fit = col->object()->AddComponent<ContentSizeFitter>();
    fit->verticalFit = FitMode::PreferredSize;
    LayoutElement* rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i] = Child(col->object(), "r" + std::to_string(i), -1, -1, -1);
        rows[i]->preferredHeight = 40;
    }
    Frame();
    ExpectRect(col->worldRect(), {0, 930, 200, 150}, "fitted column");
    ExpectRect(rows[0]->GetComponent<RectTransform>()->worldRect(), {0, 1035, 200, 40}, "first row from the top");
    ExpectRect(rows[2]->GetComponent<RectTransform>()->worldRect(), {0, 935, 200, 40}, "last row");

    uint64_t passes = LayoutRebuilder::passCount();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(LayoutRebuilder::passCount(), passes) << "idle frames do no layout";

    // Only the value is set and no rebuild is asked for, so the frame has to notice the change
    // itself. One pass must cover both the fitter's resize and the placing of the rows.
    rows[1]->preferredHeight = 90;
    Frame();
    EXPECT_EQ(LayoutRebuilder::passCount(), passes + 1);
    ExpectRect(col->worldRect(), {0, 880, 200, 200}, "grown");

    // A new child is picked up.
    Child(col->object(), "r3", -1, -1, -1)->preferredHeight = 40;
    Frame();
    EXPECT_NEAR(col->worldRect().height, 250, 0.01f);
    // An inactive row gives up its gap too: 250 - 40 - 10 = 200.
    rows[0]->object()->SetActive(false);
    Frame();
    EXPECT_NEAR(col->worldRect().height, 200, 0.01f);
}

// A cell and its gap take 110 across and 60 down. Three columns need 3 * 100 + 2 * 10 = 320 and
// fit in 340; a fourth would need 430. Starting at the upper right mirrors the order inside the
// two columns used, so the first child is at x = 110, not at the box's right edge.
TEST_F(Layout, GridFillsCellsFromItsStartCorner) {
    struct Case {
        const char* what;
        GridConstraint constraint;
        int count;
        GridCorner corner;
        GridAxis axis;
        Vector2 cell[5];  // column, row of each child
    } cases[] = {
        {"two fixed columns", GridConstraint::FixedColumnCount, 2, GridCorner::UpperLeft, GridAxis::Horizontal,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}},
        {"flexible: three fit in 340", GridConstraint::Flexible, 0, GridCorner::UpperLeft, GridAxis::Horizontal,
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}},
        {"from the upper right", GridConstraint::FixedColumnCount, 2, GridCorner::UpperRight, GridAxis::Horizontal,
         {{1, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 2}}},
        {"columns first, two rows", GridConstraint::FixedRowCount, 2, GridCorner::UpperLeft, GridAxis::Vertical,
         {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        canvas = MakeCanvas("Canvas", 0);
        auto* box = Box(canvas, "grid", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {340, 400});
        auto* g = box->object()->AddComponent<GridLayoutGroup>();
        g->cellSize = {100, 50};
        g->spacing = {10, 10};
        g->constraint = c.constraint;
        g->constraintCount = c.count;
        g->startCorner = c.corner;
        g->startAxis = c.axis;
        RectTransform* kids[5];
        // Centred anchors and a 1x1 size are deliberately unlike a cell: the group has to replace
        // both for the checks to hold.
        for (int i = 0; i < 5; ++i) kids[i] = Box(box->object(), "k", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1, 1});
        Frame();
        for (int i = 0; i < 5; ++i) {
            float left = c.cell[i].x * 110;
            // Rows count down from the top while y grows up, so row 1 has its lower edge at 400 -
            // 50 - 60 = 290.
            Rect want(left, 400 - 50 - c.cell[i].y * 60, 100, 50);
            ExpectRect(kids[i]->worldRect(), want, "child " + std::to_string(i));
        }
    }
}

}  // namespace
}  // namespace skarvel
