/*
 * Turns anchors, pivot and offsets into pixel rectangles on demand. The basic setters store a
 * value and raise version_ when it differs; the queries call Validate, which first brings the
 * ancestors up to date and then recomputes this box if its recorded inputs changed. A
 * recomputation takes a new number from one shared counter, and children compare it with the
 * parent stamp they stored, so a change spreads down the tree without a list of children.
 * RectMask's hooks are here too and use the same box.
 */
#include "engine/ui/RectTransform.h"

#include <typeinfo>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask.h"

namespace skarvel {

namespace {
// Incremented before use, so 0 stays free to mean a box that was never computed.
uint64_t g_stamp = 0;
}

void RectTransform::Changed() { ++version_; }

void RectTransform::SetAnchorMin(const Vector2& v) {
    if (v != anchorMin_) anchorMin_ = v, Changed();
}
void RectTransform::SetAnchorMax(const Vector2& v) {
    if (v != anchorMax_) anchorMax_ = v, Changed();
}
void RectTransform::SetAnchors(const Vector2& min, const Vector2& max) {
    SetAnchorMin(min);
    SetAnchorMax(max);
}
void RectTransform::SetPivot(const Vector2& v) {
    if (v != pivot_) pivot_ = v, Changed();
}
void RectTransform::SetAnchoredPosition(const Vector2& v) {
    if (v != anchoredPosition_) anchoredPosition_ = v, Changed();
}
void RectTransform::SetSizeDelta(const Vector2& v) {
    if (v != sizeDelta_) sizeDelta_ = v, Changed();
}
void RectTransform::SetOffsetMin(const Vector2& v) {
    // Read before the size changes, since offsetMax() depends on it. With max 50, v -30 and pivot
    // 0.5 on one axis, size becomes 80 and position 10, which leaves max at 10 + 40 = 50.
    Vector2 max = offsetMax();
    Vector2 size = max - v;
    SetSizeDelta(size);
    SetAnchoredPosition(v + size * pivot_);
}
void RectTransform::SetOffsetMax(const Vector2& v) {
    Vector2 min = offsetMin();
    Vector2 size = v - min;
    SetSizeDelta(size);
    SetAnchoredPosition(min + size * pivot_);
}
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    float parentSize = 0;
    if (auto* p = parentRect()) parentSize = p->rect().size()[axis];
    Vector2 d = sizeDelta_;
    // sizeDelta excludes the part the anchors span: for size 300 in a parent 400 wide with anchors
    // 0.25 and 0.75, it is 300 - 200 = 100.
    d[axis] = size - parentSize * (anchorMax_[axis] - anchorMin_[axis]);
    SetSizeDelta(d);
}
void RectTransform::Stretch() {
    SetAnchors({0, 0}, {1, 1});
    SetSizeDelta({0, 0});
    SetAnchoredPosition({0, 0});
}

RectTransform* RectTransform::Of(const Object* o) {
    // A final type: comparing type_info is much cheaper than a dynamic_cast.
    for (auto& c : o->components())
        if (typeid(*c) == typeid(RectTransform) && !c->destroyed()) return static_cast<RectTransform*>(c.get());
    return nullptr;
}

RectTransform* RectTransform::parentRect() const {
    Transform* pt = transform().parent();
    if (parentCacheValid_ && parentCacheTransform_ == pt) {
        RectTransform* p = parentCache_.get();
        if (p || !pt) return p;
    }
    RectTransform* found = nullptr;
    for (Transform* t = pt; t && !found; t = t->parent()) found = Of(t->object());
    parentCache_ = found;
    parentCacheTransform_ = pt;
    // A miss is not cached: a box may be added to an ancestor later.
    parentCacheValid_ = found != nullptr;
    return found;
}

Canvas* RectTransform::rootCanvas() const {
    Canvas* top = nullptr;
    // Walks on to the root and overwrites `top`, so the highest enabled canvas wins over nested
    // ones.
    for (Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->object()->GetComponent<Canvas>(); c && c->enabled()) top = c;
    return top;
}

void RectTransform::Validate() const {
    const RectTransform* parent = parentRect();
    uint64_t tv = transform().version();
    if (!parent) {
        // A root box: a canvas fills its pixel rect; a loose box sits in the screen.
        Rect px(0, 0, float(Screen::width()), float(Screen::height()));
        float s = 1;
        auto* canvas = object()->GetComponent<Canvas>();
        if (canvas && canvas->enabled()) {
            px = canvas->pixelRect();
            s = canvas->scaleFactor();
        }
        float key[5] = {px.x, px.y, px.width, px.height, s};
        // No parent stamp covers the screen or canvas, so their values are compared directly.
        bool same = stamp_ && keyParent_ == nullptr && keyVersion_ == version_ && keyTransformVersion_ == tv;
        for (int i = 0; i < 5 && same; ++i) same = keyRoot_[i] == key[i];
        if (same) return;
        for (int i = 0; i < 5; ++i) keyRoot_[i] = key[i];
        if (canvas && canvas->enabled()) {
            world_ = px;
            scale_ = s;
            Vector2 units = px.size() / s;
            rect_ = Rect(-pivot_.x * units.x, -pivot_.y * units.y, units.x, units.y);
        } else {
            // Anchors against the screen in pixels, as if under a canvas of scale 1.
            Vector2 amin = px.min() + anchorMin_ * px.size(), amax = px.min() + anchorMax_ * px.size();
            Vector2 size = (amax - amin) + sizeDelta_;
            Vector2 pivotPos = amin + (amax - amin) * pivot_ + anchoredPosition_;
            Vector3 ls = transform().localScale();
            scale_ = ls.x;
            rect_ = Rect(-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y);
            world_ = Rect(pivotPos.x - pivot_.x * size.x * ls.x, pivotPos.y - pivot_.y * size.y * ls.y, size.x * ls.x,
                          size.y * ls.y);
        }
    } else {
        // The parent must be current before its stamp is read, or a change further up would go
        // unnoticed here.
        parent->Validate();
        if (stamp_ && keyParent_ == parent && keyParentStamp_ == parent->stamp_ && keyVersion_ == version_ &&
            keyTransformVersion_ == tv)
            return;
        keyParent_ = parent;
        keyParentStamp_ = parent->stamp_;
        const Rect& pr = parent->world_;
        float k = parent->scale_;
        Vector2 amin = pr.min() + anchorMin_ * pr.size(), amax = pr.min() + anchorMax_ * pr.size();
        // On one axis, with a parent from 0 to 800 pixels at scale 2, anchors and pivot 0.5,
        // position 10 and sizeDelta 100: sizePx is 200, the pivot lands at 400 + 20 = 420, and the
        // box covers 320 to 520.
        Vector2 sizePx = (amax - amin) + sizeDelta_ * k;
        Vector2 pivotPos = amin + (amax - amin) * pivot_ + anchoredPosition_ * k;
        Vector3 ls = transform().localScale();
        Vector2 units = k != 0 ? sizePx / k : Vector2(0, 0);
        // rect_ leaves out this box's own local scale; world_ and the scale passed on to children
        // include it.
        rect_ = Rect(-pivot_.x * units.x, -pivot_.y * units.y, units.x, units.y);
        Vector2 scaled{sizePx.x * ls.x, sizePx.y * ls.y};
        world_ = Rect(pivotPos.x - pivot_.x * scaled.x, pivotPos.y - pivot_.y * scaled.y, scaled.x, scaled.y);
        scale_ = k * ls.x;
    }
    keyVersion_ = version_;
    keyTransformVersion_ = tv;
    if (!parent) keyParent_ = nullptr;
    stamp_ = ++g_stamp;
}

Rect RectTransform::rect() const {
    Validate();
    return rect_;
}
Rect RectTransform::worldRect() const {
    Validate();
    return world_;
}
float RectTransform::pixelsPerUnit() const {
    Validate();
    return scale_;
}
Vector2 RectTransform::ScreenToLocal(const Vector2& screen) const {
    Validate();
    Vector3 ls = transform().localScale();
    Vector2 pivotPos = world_.min() + world_.size() * pivot_;
    // scale_ already contains ls.x, so it is divided out before each axis applies its own scale:
    // scale_ 4 with local scale (2, 1) gives k 2, sx 4 and sy 2.
    float k = ls.x != 0 ? scale_ / ls.x : scale_;
    Vector2 d = screen - pivotPos;
    float sx = k * ls.x, sy = k * ls.y;
    return {sx != 0 ? d.x / sx : 0, sy != 0 ? d.y / sy : 0};
}

// Enabling adds a box when the object has none; disabling clears the slot only if it still holds
// this mask.
void RectMask::OnEnable() { RectTransform::Track<RectMask>(this, &RectTransform::mask_, true); }
void RectMask::OnDisable() { RectTransform::Track<RectMask>(this, &RectTransform::mask_, false); }
Rect RectMask::clipRect() const {
    auto* rt = RectTransform::Of(object());
    return rt ? rt->worldRect() : Rect();
}


}  // namespace skarvel
