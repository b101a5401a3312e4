#include "game/menus/PagedScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

void PagedScrollRect::Awake() {
    if (!scrollRect) scrollRect = Ref<ScrollRect>(GetComponent<ScrollRect>());
    if (positions.empty()) positions.push_back(0.0f);
}

ScrollRect* PagedScrollRect::Scroll() const { return scrollRect.get(); }

float PagedScrollRect::scrollPosition() const {
    ScrollRect* s = Scroll();
    RectTransform* c = s ? s->content.get() : nullptr;
    return c ? c->anchoredPosition().x : 0.0f;
}

void PagedScrollRect::MoveTo(float x) {
    ScrollRect* s = Scroll();
    RectTransform* c = s ? s->content.get() : nullptr;
    if (!c) return;
    Vector2 p = c->anchoredPosition();
    p.x = x;
    c->SetAnchoredPosition(p);
    // Our own moves bypass the scroll view, so its listeners hear of them from us.
    s->onValueChanged.Invoke(s->normalizedPosition());
}

float PagedScrollRect::PositionOf(int32_t page) const {
    if (positions.empty()) return 0.0f;
    return positions[size_t(std::clamp<int32_t>(page, 0, int32_t(positions.size()) - 1))];
}

int32_t PagedScrollRect::nearest(float x) const {
    int32_t best = 0;
    float bestDistance = INFINITY;
    for (size_t i = 0; i < positions.size(); ++i) {
        float d = std::fabs(positions[i] - x);
        if (d < bestDistance) best = int32_t(i), bestDistance = d;
    }
    return best;
}

void PagedScrollRect::SetPage(int32_t page) {
    scrolling = false;
    MoveTo(PositionOf(page));
}

void PagedScrollRect::ScrollTo(int32_t page) {
    startTime = Time::timeSinceLevelLoad();
    startPosition = scrollPosition();
    targetPosition = PositionOf(page);
    scrolling = true;
    if (ScrollRect* s = Scroll()) s->StopMovement();
}

void PagedScrollRect::Update() {
    if (!scrolling) return;
    float elapsed = Time::timeSinceLevelLoad() - startTime;
    float t = scrollDuration > 0 ? std::clamp(elapsed / scrollDuration, 0.0f, 1.0f) : 1.0f;
    if (t >= 1.0f) scrolling = false;
    MoveTo(startPosition + (targetPosition - startPosition) * t);
    if (ScrollRect* s = Scroll()) s->StopMovement();
}

void PagedScrollRect::OnBeginDrag(const PointerEventData&) { scrolling = false; }

void PagedScrollRect::OnEndDrag(const PointerEventData&) {
    ScrollRect* s = Scroll();
    float velocity = s ? s->velocity().x : 0.0f;
    ScrollTo(nearest(scrollPosition() + velocity * 0.5f));
}

}  // namespace skarvel
