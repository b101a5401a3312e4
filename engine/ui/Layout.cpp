/*
 * Measures and places the children of layout groups, and resizes boxes to their content. Sizes are
 * pulled upwards: a group's Totals asks its children through LayoutSizesOf, which asks nested
 * groups in turn. Positions are pushed downwards: LayoutRebuilder::Run calls SetLayout on parents
 * before children, the whole horizontal axis before the vertical one, so heights can depend on
 * final widths. Run does this only when marked dirty or when a controller's Signature differs from
 * the last one stored. A shared pass number tells groups when their cached children and totals are
 * out of date.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

namespace {
// The result depends on the order of calls, so swapping two siblings that differ changes a
// signature.
void Mix(uint64_t& h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}
void MixF(uint64_t& h, float f) {
    uint32_t bits;
    // Hashing the bits rather than the value means a NaN matches itself and does not force a new
    // pass on every Run.
    std::memcpy(&bits, &f, sizeof bits);
    Mix(h, bits);
}
// What a box's layout depends on from itself: its values, element, group totals' inputs, graphic.
void HashBox(uint64_t& h, const RectTransform& rt) {
    Mix(h, rt.object()->activeSelf());
    Mix(h, rt.version());
    if (auto* e = rt.layoutElement()) {
        Mix(h, e->ignoreLayout);
        for (float f : {e->minWidth, e->minHeight, e->preferredWidth, e->preferredHeight, e->flexibleWidth,
                        e->flexibleHeight})
            MixF(h, f);
    }
    // Asked for on both axes, so new content that changes a graphic's wanted size triggers a pass
    // without anyone calling MarkDirty.
    if (auto* g = rt.graphic())
        for (int axis = 0; axis < 2; ++axis) MixF(h, g->minSize(axis)), MixF(h, g->preferredSize(axis));
}
}  // namespace

// An object left out here takes no cell and no spacing; its siblings close the gap.
bool TakesPartInLayout(const RectTransform& rt) {
    const Object* o = rt.object();
    if (!o->activeInHierarchy() || o->destroyPending()) return false;
    auto* e = rt.layoutElement();
    return !(e && e->ignoreLayout);
}

// Group totals come first, the graphic can only raise them, and the layout element replaces them
// outright, even with something smaller. Negative values mean no opinion and are skipped.
LayoutSizes LayoutSizesOf(const RectTransform& rt, int axis) {
    LayoutSizes s;
    if (auto* g = rt.layoutGroup()) s = g->Totals(axis);
    if (auto* g = rt.graphic()) {
        if (float m = g->minSize(axis); m >= 0) s.min = std::max(s.min, m);
        if (float p = g->preferredSize(axis); p >= 0) s.preferred = std::max(s.preferred, p);
    }
    if (auto* e = rt.layoutElement()) {
        float m = axis == 0 ? e->minWidth : e->minHeight;
        float p = axis == 0 ? e->preferredWidth : e->preferredHeight;
        float f = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
        if (m >= 0) s.min = m;
        if (p >= 0) s.preferred = p;
        if (f >= 0) s.flexible = f;
    }
    // Callers rely on preferred never being below min. With a graphic preferring 120 and an
    // element setting min 100 and preferred 80, the result is min 100 and preferred 100.
    s.preferred = std::max(s.min, s.preferred);
    return s;
}

// ---- controllers ----------------------------------------------------------------------------
void LayoutController::OnEnable() {
    // Needed before LayoutGroup::OnEnable goes on to register itself with the box.
    if (!GetComponent<RectTransform>()) object()->AddComponent<RectTransform>();
    LayoutRebuilder::Add(this);
}
void LayoutController::OnDisable() { LayoutRebuilder::Remove(this); }
void LayoutGroup::OnEnable() {
    // The base call goes first because it creates the box if missing; OnDisable undoes the two
    // steps in reverse.
    LayoutController::OnEnable();
    RectTransform::Track<LayoutGroup>(this, &RectTransform::layoutGroup_, true);
}
void LayoutGroup::OnDisable() {
    RectTransform::Track<LayoutGroup>(this, &RectTransform::layoutGroup_, false);
    LayoutController::OnDisable();
}
void LayoutElement::OnEnable() { RectTransform::Track<LayoutElement>(this, &RectTransform::element_, true); }
void LayoutElement::OnDisable() { RectTransform::Track<LayoutElement>(this, &RectTransform::element_, false); }

// Filled once per pass and then reused. The reference stays good until a call in a later pass
// refills the list, so don't keep it across passes.
const std::vector<RectTransform*>& LayoutGroup::Children() const {
    uint64_t pass = LayoutRebuilder::currentPass();
    if (childrenPass_ != pass) {
        children_.clear();
        for (Transform* t : transform().children())
            if (auto* rt = RectTransform::Of(t->object()); rt && TakesPartInLayout(*rt))
                children_.push_back(rt);
        childrenPass_ = pass;
    }
    return children_;
}

// Cached per axis, because each ancestor's measuring reaches this group again; without the cache
// nested groups would be measured over and over in one pass.
LayoutSizes LayoutGroup::Totals(int axis) const {
    uint64_t pass = LayoutRebuilder::currentPass();
    if (totalsPass_[axis] != pass) {
        totals_[axis] = Calculate(axis);
        totalsPass_[axis] = pass;
    }
    return totals_[axis];
}

void LayoutGroup::HashSettings(uint64_t& h) const {
    for (float f : {padding.left, padding.right, padding.top, padding.bottom}) MixF(h, f);
    Mix(h, uint64_t(childAlignment));
}

// Covers the settings, the group's own size and its direct children only. Deeper changes show up
// in the signature of the nested controller that owns them, and one difference anywhere makes Run
// lay out everything.
uint64_t LayoutGroup::Signature() const {
    uint64_t h = 1469598103934665603ULL;
    HashSettings(h);
    if (auto* rt = RectTransform::Of(object())) {
        Rect r = rt->rect();
        MixF(h, r.width);
        MixF(h, r.height);
    }
    // A child without a box still mixes in a constant, so adding or removing one counts as a
    // change.
    for (Transform* t : transform().children())
        if (auto* rt = RectTransform::Of(t->object())) HashBox(h, *rt);
        else Mix(h, 7);
    return h;
}

// The alignment number is read as a three by three grid, column then row. 5 gives column 2 and row
// 1, so 1.0 across and 0.5 down, where 0 is left or top.
float LayoutGroup::AlignmentOnAxis(int axis) const {
    int a = int(childAlignment);
    return axis == 0 ? float(a % 3) * 0.5f : float(a / 3) * 0.5f;
}

// Distance from the left or top edge to the content; required excludes padding. With 200
// available, 100 required and 10 of padding on both sides, the surplus is 80, so centred content
// starts at 10 + 40 = 50. A negative surplus shifts content the other way, so centred content
// overflows both sides equally.
float LayoutGroup::StartOffset(int axis, float required) const {
    auto* rt = RectTransform::Of(object());
    float available = rt ? rt->rect().size()[axis] : 0;
    float pad = axis == 0 ? padding.horizontal() : padding.vertical();
    float surplus = available - (required + pad);
    return (axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    Vector2 amin = child.anchorMin(), amax = child.anchorMax();
    // Both anchors meet at the left or top edge, which makes sizeDelta the plain size on this
    // axis.
    amin[axis] = amax[axis] = axis == 0 ? 0.0f : 1.0f;
    child.SetAnchors(amin, amax);
    Vector2 sd = child.sizeDelta();
    sd[axis] = size;
    child.SetSizeDelta(sd);
    SetChildAlongAxis(child, axis, pos);
}

// Moves the child and keeps its size. pos counts from the left edge, or downwards from the top.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
    Vector2 amin = child.anchorMin(), amax = child.anchorMax();
    if (amin[axis] != amax[axis] || amin[axis] != (axis == 0 ? 0.0f : 1.0f)) {
        // The size has to be read before the anchors move: on a stretched child sizeDelta is only
        // the difference from the anchored span. One 120 wide with a sizeDelta of -20 ends up with
        // a sizeDelta of 120.
        float size = child.rect().size()[axis];
        amin[axis] = amax[axis] = axis == 0 ? 0.0f : 1.0f;
        child.SetAnchors(amin, amax);
        Vector2 sd = child.sizeDelta();
        sd[axis] = size;
        child.SetSizeDelta(sd);
    }
    float size = child.sizeDelta()[axis];
    float pivot = child.pivot()[axis];
    Vector2 ap = child.anchoredPosition();
    // The anchored position refers to the pivot, and y points up. On the vertical axis pos 10,
    // size 40 and pivot 0.5 give -10 - 20 = -30.
    ap[axis] = axis == 0 ? pos + size * pivot : -pos - size * (1 - pivot);
    child.SetAnchoredPosition(ap);
}

// ---- rows and columns -----------------------------------------------------------------------
void HorizontalOrVerticalLayoutGroup::HashSettings(uint64_t& h) const {
    LayoutGroup::HashSettings(h);
    MixF(h, spacing);
    // One bit per flag, so no two combinations give the same number.
    Mix(h, uint64_t(childControlWidth) | uint64_t(childControlHeight) << 1 | uint64_t(childForceExpandWidth) << 2 |
               uint64_t(childForceExpandHeight) << 3 | uint64_t(vertical_) << 4);
}

LayoutSizes HorizontalOrVerticalLayoutGroup::ChildSizes(const RectTransform& child, int axis) const {
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    LayoutSizes s;
    if (control) {
        s = LayoutSizesOf(child, axis);
    } else {
        // An uncontrolled child counts with its present size as both min and preferred, so it
        // can't be squeezed.
        s.min = s.preferred = child.rect().size()[axis];
    }
    if (expand) s.flexible = std::max(s.flexible, 1.0f);
    return s;
}

LayoutSizes HorizontalOrVerticalLayoutGroup::Calculate(int axis) const {
    float pad = axis == 0 ? padding.horizontal() : padding.vertical();
    // True when this axis runs across the line of children: the vertical axis of a row or the
    // horizontal axis of a column.
    bool across = vertical_ != (axis == 1);
    LayoutSizes t{pad, pad, 0};
    const auto& kids = Children();
    for (RectTransform* c : kids) {
        LayoutSizes s = ChildSizes(*c, axis);
        if (across) {
            t.min = std::max(t.min, s.min + pad);
            t.preferred = std::max(t.preferred, s.preferred + pad);
            t.flexible = std::max(t.flexible, s.flexible);
        } else {
            t.min += s.min + spacing;
            t.preferred += s.preferred + spacing;
            t.flexible += s.flexible;
        }
    }
    // The loop added spacing after every child, so the last one is taken back. Three children of
    // 50 with spacing 10 and padding 20 in total give 20 + 180 - 10 = 190.
    if (!across && !kids.empty()) t.min -= spacing, t.preferred -= spacing;
    t.preferred = std::max(t.min, t.preferred);
    return t;
}

void HorizontalOrVerticalLayoutGroup::SetLayout(int axis) {
    auto* rt = RectTransform::Of(object());
    if (!rt) return;
    float size = rt->rect().size()[axis];
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool across = vertical_ != (axis == 1);
    float align = AlignmentOnAxis(axis);
    const auto& kids = Children();
    if (across) {
        float inner = size - (axis == 0 ? padding.horizontal() : padding.vertical());
        for (RectTransform* c : kids) {
            LayoutSizes s = ChildSizes(*c, axis);
            // A child fills the inner space if it is flexible, otherwise it stops at its preferred
            // size; it never goes below min. With inner 180, min 50 and preferred 120 it gets 120,
            // or 180 when flexible. The clamp needs min not above preferred, which ChildSizes
            // keeps.
            float required = std::clamp(inner, s.min, s.flexible > 0 ? std::max(size, s.min) : s.preferred);
            float start = StartOffset(axis, required);
            if (control) SetChildAlongAxis(*c, axis, start, required);
            else SetChildAlongAxis(*c, axis, start + (required - c->rect().size()[axis]) * align);
        }
        return;
    }
    LayoutSizes t = Totals(axis);
    float pos = axis == 0 ? padding.left : padding.top;
    float perFlexible = 0;
    float surplus = size - t.preferred;
    // Spare space goes to flexible children in proportion to their share. Only when none is
    // flexible is the line aligned as a block, and the padding comes off first because StartOffset
    // adds it again.
    if (surplus > 0) {
        if (t.flexible == 0) pos = StartOffset(axis, t.preferred - (axis == 0 ? padding.horizontal() : padding.vertical()));
        else perFlexible = surplus / t.flexible;
    }
    // Between min and preferred all children grow at the same rate. With a total min of 100,
    // preferred 200 and size 150 this is 0.5, so a child with min 20 and preferred 60 gets 40.
    // Below the total min it stays 0 and the line overflows. Equal totals are caught to avoid
    // dividing by zero.
    float lerp = t.min != t.preferred ? Mathf::Clamp01((size - t.min) / (t.preferred - t.min)) : 0;
    for (RectTransform* c : kids) {
        LayoutSizes s = ChildSizes(*c, axis);
        float childSize = Mathf::LerpUnclamped(s.min, s.preferred, lerp) + s.flexible * perFlexible;
        if (control) SetChildAlongAxis(*c, axis, pos, childSize);
        else SetChildAlongAxis(*c, axis, pos + (childSize - c->rect().size()[axis]) * align);
        // Advances by the slot, not by the child's own size, so an uncontrolled child doesn't pull
        // the next one closer.
        pos += childSize + spacing;
    }
}

// ---- grid -----------------------------------------------------------------------------------
void GridLayoutGroup::HashSettings(uint64_t& h) const {
    LayoutGroup::HashSettings(h);
    for (float f : {cellSize.x, cellSize.y, spacing.x, spacing.y}) MixF(h, f);
    Mix(h, uint64_t(startCorner) | uint64_t(startAxis) << 2 | uint64_t(constraint) << 4);
    Mix(h, uint64_t(uint32_t(constraintCount)));
}

LayoutSizes GridLayoutGroup::Calculate(int axis) const {
    int n = int(Children().size());
    int count = std::max(1, constraintCount);
    LayoutSizes s;
    if (axis == 0) {
        int minCols = 1, prefCols = 1;
        if (constraint == GridConstraint::FixedColumnCount) minCols = prefCols = count;
        else if (constraint == GridConstraint::FixedRowCount) minCols = prefCols = (n + count - 1) / count;
        else prefCols = std::max(1, int(std::ceil(std::sqrt(float(n)))));
        s.min = padding.horizontal() + (cellSize.x + spacing.x) * float(minCols) - spacing.x;
        s.preferred = padding.horizontal() + (cellSize.x + spacing.x) * float(prefCols) - spacing.x;
    } else {
        int rows = 1;
        if (constraint == GridConstraint::FixedColumnCount) rows = (n + count - 1) / count;
        else if (constraint == GridConstraint::FixedRowCount) rows = count;
        else {
            // Reads the width the horizontal pass has already settled, so the height follows from
            // the columns that really fit.
            auto* rt = RectTransform::Of(object());
            float width = rt ? rt->rect().width : 0;
            // One spacing is added because n columns have only n - 1 gaps: at width 320, cell 100
            // and spacing 10, 330 / 110 gives 3. The small extra keeps rounding from dropping a
            // column that fits exactly.
            int cols = std::max(1, int(std::floor((width - padding.horizontal() + spacing.x + 0.001f) /
                                                  std::max(0.001f, cellSize.x + spacing.x))));
            rows = (n + cols - 1) / cols;
        }
        rows = std::max(rows, 0);
        s.min = s.preferred = padding.vertical() + (cellSize.y + spacing.y) * float(rows) - (rows > 0 ? spacing.y : 0);
    }
    return s;
}

// Ignores the axis and places both each time. The vertical pass repeats the work once the height
// is final, which matters when the number of rows depends on it.
void GridLayoutGroup::SetLayout(int) {
    auto* rt = RectTransform::Of(object());
    if (!rt) return;
    const auto& kids = Children();
    int n = int(kids.size());
    if (n == 0) return;
    Rect r = rt->rect();
    int count = std::max(1, constraintCount);
    int cols = 1, rows = 1;
    // Cells that don't advance would divide by zero or less, so the count becomes huge and all
    // children share one line.
    auto fit = [](float room, float cell, float gap) {
        return cell + gap <= 0 ? 1 << 20 : std::max(1, int(std::floor((room + gap + 0.001f) / (cell + gap))));
    };
    if (constraint == GridConstraint::FixedColumnCount) {
        cols = count;
        rows = (n + cols - 1) / cols;
    } else if (constraint == GridConstraint::FixedRowCount) {
        rows = count;
        cols = (n + rows - 1) / rows;
    } else {
        cols = fit(r.width - padding.horizontal(), cellSize.x, spacing.x);
        rows = fit(r.height - padding.vertical(), cellSize.y, spacing.y);
    }
    // perMain is how many children go on a line before the next begins; the used counts describe
    // the block really filled, which is what gets aligned. Five children in 3 columns, filled by
    // rows, use 3 columns and 2 rows.
    int perMain, usedCols, usedRows;
    if (startAxis == GridAxis::Horizontal) {
        perMain = cols;
        usedCols = std::clamp(cols, 1, n);
        usedRows = std::clamp(rows, 1, (n + perMain - 1) / perMain);
    } else {
        perMain = rows;
        usedRows = std::clamp(rows, 1, n);
        usedCols = std::clamp(cols, 1, (n + perMain - 1) / perMain);
    }
    // Flexible rows may overflow the box downwards rather than overlap.
    if (startAxis == GridAxis::Horizontal) usedRows = std::max(usedRows, (n + perMain - 1) / perMain);
    else usedCols = std::max(usedCols, (n + perMain - 1) / perMain);
    Vector2 required{float(usedCols) * cellSize.x + float(usedCols - 1) * spacing.x,
                     float(usedRows) * cellSize.y + float(usedRows - 1) * spacing.y};
    Vector2 start{StartOffset(0, required.x), StartOffset(1, required.y)};
    // The low bit of the corner means right and the high bit means lower.
    int cornerX = int(startCorner) % 2, cornerY = int(startCorner) / 2;
    for (int i = 0; i < n; ++i) {
        int x, y;
        if (startAxis == GridAxis::Horizontal) x = i % perMain, y = i / perMain;
        else x = i / perMain, y = i % perMain;
        // Mirrors within the used block, not the whole box: with 3 used columns the first child
        // moves from column 0 to column 2.
        if (cornerX == 1) x = usedCols - 1 - x;
        if (cornerY == 1) y = usedRows - 1 - y;
        SetChildAlongAxis(*kids[size_t(i)], 0, start.x + (cellSize.x + spacing.x) * float(x), cellSize.x);
        SetChildAlongAxis(*kids[size_t(i)], 1, start.y + (cellSize.y + spacing.y) * float(y), cellSize.y);
    }
}

// ---- fitter ---------------------------------------------------------------------------------
void ContentSizeFitter::SetLayout(int axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    auto* rt = RectTransform::Of(object());
    if (mode == FitMode::Unconstrained || !rt) return;
    // Includes the totals of a layout group on the same object, so the box wraps that group's
    // children.
    LayoutSizes s = LayoutSizesOf(*rt, axis);
    rt->SetSizeWithCurrentAnchors(axis, mode == FitMode::MinSize ? s.min : s.preferred);
}

uint64_t ContentSizeFitter::Signature() const {
    uint64_t h = 1469598103934665603ULL;
    Mix(h, uint64_t(horizontalFit) | uint64_t(verticalFit) << 2);
    if (auto* rt = RectTransform::Of(object())) {
        HashBox(h, *rt);
        // A stretched box takes its size from its parent, so a parent resize has to bring the
        // fitter back.
        if (auto* p = rt->parentRect()) {
            Rect r = p->rect();
            MixF(h, r.width);
            MixF(h, r.height);
        }
    }
    return h;
}

// ---- the pass -------------------------------------------------------------------------------
namespace {
struct Entry {
    LayoutController* c;
    uint64_t signature;
};
struct RebuildState {
    // Kept sorted by depth once sorted is true; removing entries doesn't disturb the order.
    std::vector<Entry> list;
    bool sorted = true;
    bool dirty = true;
    bool running = false;
    // pass goes up three times per completed Run and keys the groups' caches; passes counts
    // completed runs.
    uint64_t pass = 0, passes = 0;
};
RebuildState& R() {
    static RebuildState s;
    return s;
}
// Number of ancestors; a root has depth 0.
int Depth(const Component* c) {
    int d = 0;
    for (Transform* t = c->transform().parent(); t; t = t->parent()) ++d;
    return d;
}
}  // namespace

void LayoutRebuilder::Add(LayoutController* c) {
    R().list.push_back({c, 0});
    R().sorted = false;
    // Forces the pass, since the signature of 0 stored above is only a placeholder.
    R().dirty = true;
}
void LayoutRebuilder::Remove(LayoutController* c) {
    auto& v = R().list;
    std::erase_if(v, [c](const Entry& e) { return e.c == c; });
    R().dirty = true;
}
void LayoutRebuilder::ResetRegistry() {
    R().list.clear();
    R().dirty = true;
}
// Makes the next Run lay out even if every signature still matches.
void LayoutRebuilder::MarkDirty() { R().dirty = true; }
uint64_t LayoutRebuilder::passCount() { return R().passes; }
uint64_t LayoutRebuilder::currentPass() { return R().pass; }

// Cheap when nothing changed: it only compares signatures. Otherwise every active controller is
// laid out, not just the changed one. The loops hold iterators into the list, so SetLayout and
// Signature must not enable or disable controllers.
void LayoutRebuilder::Run() {
    auto& s = R();
    // A call made from inside a pass returns at once instead of starting a nested one.
    if (s.running) return;
    bool changed = s.dirty;
    for (auto& e : s.list) {
        uint64_t sig = e.c->Signature();
        if (sig != e.signature) changed = true;
    }
    if (!changed) return;
    s.running = true;
    if (!s.sorted) {
        // Hierarchy depth can change with reparenting; sorting when the set changes covers
        // the usual case, and a stale order only costs an extra pass.
        std::stable_sort(s.list.begin(), s.list.end(), [](const Entry& a, const Entry& b) {
            // Parents come first because a child group divides the size its parent has just given
            // it. Controllers at equal depth, such as a group and a fitter on one object, go by
            // order().
            int da = Depth(a.c), db = Depth(b.c);
            return da != db ? da < db : a.c->order() < b.c->order();
        });
        s.sorted = true;
    }
    for (int axis = 0; axis < 2; ++axis) {
        // Each axis gets its own number, so totals measured before the widths were set are not
        // reused for heights.
        ++s.pass;
        for (auto& e : s.list)
            if (e.c->isActiveAndEnabled()) e.c->SetLayout(axis);
    }
    // Retires what was cached during the vertical pass, so the first query afterwards measures the
    // final boxes.
    ++s.pass;
    ++s.passes;
    // Taken again because the pass itself resized boxes that the signatures cover; keeping the
    // earlier values would make the next Run see its own work as a change.
    for (auto& e : s.list) e.signature = e.c->Signature();
    s.dirty = false;
    s.running = false;
}


}  // namespace skarvel
