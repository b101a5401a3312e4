/*
 * Moves a content box inside a view box by drag, inertia and spring, and converts between its
 * position and 0..1 scroll values. Rectangles are compared in screen pixels while content
 * positions are in the units of the content's parent, so UnitsPerPixel sits between the two.
 * Bounds and CalculateOffset find how far the content is past an edge; dragging and LateUpdate use
 * that to clamp or pull back. Every move goes through SetContentPosition, which notifies
 * listeners. During a drag LateUpdate derives the velocity that it carries on with after release.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

namespace {
// Pulling past the edge moves less and less: the rubber band.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    // Levels off towards viewSize: 100 past the edge in a view of 200 gives (1 - 1 / 1.275) * 200,
    // about 43.
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * Mathf::Sign(overStretching);
}

// Critically damped spring towards `target`, reaching it in about `smoothTime` seconds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Never overshoot.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}
}  // namespace

RectTransform* ScrollRect::View() const {
    if (auto* v = viewport.get()) return v;
    return GetComponent<RectTransform>();
}

float ScrollRect::UnitsPerPixel() const {
    RectTransform* c = content.get();
    RectTransform* parent = c ? c->parentRect() : nullptr;
    float k = parent ? parent->pixelsPerUnit() : 1.0f;
    return k > 0 ? 1 / k : 1.0f;
}

bool ScrollRect::Bounds(Rect& view, Rect& box) const {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return false;
    view = v->worldRect();
    box = c->worldRect();
    Vector2 pivot = c->pivot();
    for (int axis = 0; axis < 2; ++axis) {
        // Content smaller than the view is grown to the view's size, split by its pivot: 100 high
        // in a view of 300 with pivot y 1 grows 200 downwards, so its top stays put.
        float diff = view.size()[axis] - box.size()[axis];
        if (diff <= 0) continue;
        if (axis == 0) box.x -= diff * pivot.x, box.width += diff;
        else box.y -= diff * pivot.y, box.height += diff;
    }
    return true;
}

Vector2 ScrollRect::CalculateOffset(const Vector2& delta) const {
    Vector2 offset{0, 0};
    if (movementType == ScrollMovementType::Unrestricted) return offset;
    Rect view, box;
    if (!Bounds(view, box)) return offset;
    float upp = UnitsPerPixel();
    // `delta` is a move not yet made, in units, so this tells where the edges would be. A left gap
    // of 20 pixels at scale 2 returns -10 units, the move that closes it.
    Vector2 min = box.min() + delta / upp, max = box.max() + delta / upp;
    if (horizontal) {
        float minOffset = view.x - min.x, maxOffset = view.max().x - max.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        float minOffset = view.y - min.y, maxOffset = view.max().y - max.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset * upp;
}

void ScrollRect::SetContentPosition(Vector2 position) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 cur = c->anchoredPosition();
    if (!horizontal) position.x = cur.x;
    if (!vertical) position.y = cur.y;
    // An unchanged position returns before the event, so listeners hear only of real moves.
    if (position == cur) return;
    c->SetAnchoredPosition(position);
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnInitializePotentialDrag(const PointerEventData& e) {
    if (e.button == PointerButton::Left) velocity_ = {0, 0};
}

void ScrollRect::OnBeginDrag(const PointerEventData& e) {
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !content) return;
    // Applies pending layout first, so the start position recorded below is not one that layout is
    // about to change.
    LayoutRebuilder::Run();
    pointerStart_ = e.position;
    contentStart_ = content->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(const PointerEventData& e) {
    if (!dragging_ || e.button != PointerButton::Left || !content) return;
    float upp = UnitsPerPixel();
    // Measured from the start of the drag and not from the last event, so the rubber band's
    // reduction does not build up.
    Vector2 position = contentStart_ + (e.position - pointerStart_) * upp;
    Vector2 offset = CalculateOffset(position - content->anchoredPosition());
    position += offset;
    if (movementType == ScrollMovementType::Elastic) {
        Rect view, box;
        Bounds(view, box);
        // The position was just pulled back to the edge; this restores part of the overshoot. An
        // offset of -100 in a view of 200 units leaves it about 43 past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width * upp);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height * upp);
    }
    SetContentPosition(position);
}

void ScrollRect::OnEndDrag(const PointerEventData& e) {
    if (e.button == PointerButton::Left) dragging_ = false;
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {0, 0};
    // Keeps a drag after re-enabling from taking its first velocity from an old position.
    havePrev_ = false;
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    float dt = Time::unscaledDeltaTime();
    Vector2 offset = CalculateOffset({0, 0});
    if (!dragging_ && dt > 0 && (offset != Vector2(0, 0) || velocity_ != Vector2(0, 0))) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == ScrollMovementType::Elastic && offset[axis] != 0) {
                float speed = velocity_[axis];
                position[axis] = SmoothDamp(position[axis], position[axis] + offset[axis], speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                velocity_[axis] = speed;
            } else if (inertia) {
                // The rate is the share of speed left after one second, whatever the frame rate:
                // 0.25 over 0.5 seconds leaves half.
                velocity_[axis] *= std::pow(decelerationRate, dt);
                if (std::fabs(velocity_[axis]) < 1) velocity_[axis] = 0;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0;
            }
        }
        if (movementType == ScrollMovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition());
        SetContentPosition(position);
    }
    if (dragging_ && inertia && dt > 0 && havePrev_) {
        Vector2 fresh = (c->anchoredPosition() - prevPosition_) / dt;
        // Evens out jumpy pointer input: a 0.02 second frame takes 20% of the new speed, and from
        // 0.1 seconds on it replaces the old one.
        velocity_ = glm::mix(velocity_, fresh, std::min(1.0f, dt * 10));
    }
    prevPosition_ = c->anchoredPosition();
    havePrev_ = true;
}

Vector2 ScrollRect::normalizedPosition() const {
    Rect view, box;
    Vector2 out{0, 0};
    if (!Bounds(view, box)) return out;
    for (int axis = 0; axis < 2; ++axis) {
        float room = box.size()[axis] - view.size()[axis];
        float past = view.min()[axis] - box.min()[axis];
        // 0 means the left or bottom edges meet, 1 the right or top. Content 500 high that starts
        // 50 below a view 300 high gives 50 / 200 = 0.25.
        out[axis] = room > 0.001f ? past / room : (view.min()[axis] > box.min()[axis] ? 1.0f : 0.0f);
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(const Vector2& p) {
    SetNormalizedAxis(0, p.x);
    SetNormalizedAxis(1, p.y);
}

void ScrollRect::SetNormalizedAxis(int axis, float value) {
    RectTransform* c = content.get();
    Rect view, box;
    if (!c || !Bounds(view, box)) return;
    float room = box.size()[axis] - view.size()[axis];
    // Inverts normalizedPosition; `value` is not limited to 0..1 here.
    float wantedMin = view.min()[axis] - value * room;
    float moveUnits = (wantedMin - box.min()[axis]) * UnitsPerPixel();
    if (std::fabs(moveUnits) < 0.0001f) return;
    Vector2 pos = c->anchoredPosition();
    pos[axis] += moveUnits;
    bool h = horizontal, v = vertical;
    horizontal = vertical = true;  // setting a position by code works on either axis
    SetContentPosition(pos);
    horizontal = h, vertical = v;
}

void ScrollRect::EnsureVisible(const RectTransform& child) {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return;
    LayoutRebuilder::Run();
    Rect view = v->worldRect(), box = child.worldRect();
    Vector2 move{0, 0};  // pixels
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) continue;
        // Negative `lo` means the child sticks out at the left or bottom, positive `hi` at the
        // right or top. A child from -40 to 60 in a view from 0 to 300 has lo -40 and moves by
        // +40.
        float lo = box.min()[axis] - view.min()[axis], hi = box.max()[axis] - view.max()[axis];
        // Too big to fit: line up its start (left / top).
        if (box.size()[axis] > view.size()[axis]) move[axis] = axis == 0 ? -lo : -hi;
        else if (lo < 0) move[axis] = -lo;
        else if (hi > 0) move[axis] = -hi;
    }
    if (move == Vector2(0, 0)) return;
    StopMovement();
    SetContentPosition(c->anchoredPosition() + move * UnitsPerPixel());
}


}  // namespace skarvel
