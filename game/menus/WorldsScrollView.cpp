#include "game/menus/WorldsScrollView.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

void WorldsScrollView::Awake() {
    Selectable::Awake();
    worldHeaders.clear();
    if (Object* group = worldsGroup.get())
        for (WorldHeader* h : group->GetComponentsInChildren<WorldHeader>(true)) worldHeaders.emplace_back(h);
    if (!scrollRect) scrollRect = Ref<PagedScrollRect>(GetComponent<PagedScrollRect>());
}

void WorldsScrollView::Start() {
    Selectable::Start();
    Layout();
    CheckScores();
    stateChanged_ = GameManager::OnStateChanged([this] { CheckScores(); });
}

void WorldsScrollView::OnDestroy() {
    GameManager::RemoveOnStateChanged(stateChanged_);
    stateChanged_ = 0;
    if (ScrollRect* s = listened_.get()) s->onValueChanged.RemoveListener(scrollListener_);
    Selectable::OnDestroy();
}

void WorldsScrollView::Layout() {
    const size_t n = worldHeaders.size();
    PagedScrollRect* pager = scrollRect.get();
    ScrollRect* view = pager ? pager->scrollRect.get() : nullptr;
    if (view && !listened_) {
        listened_ = Ref<ScrollRect>(view);
        scrollListener_ = view->onValueChanged.AddListener([this](Vector2 p) { OnScroll(p.x); });
    }
    if (n == 0) return;
    contentWidth_ = float(n - 1) * pageWidth;
    scrolls.assign(n, 0.0f);
    std::vector<float> positions(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        scrolls[i] = n > 1 ? std::clamp(float(i) / float(n - 1), 0.0f, 1.0f) : 0.0f;
        positions[i] = -(contentWidth_ * scrolls[i]);
    }
    // The content stretches over its viewport: its size delta is the room it scrolls through.
    if (RectTransform* content = view ? view->content.get() : nullptr) {
        Vector2 size = content->sizeDelta();
        size.x = contentWidth_;
        content->SetSizeDelta(size);
    }
    int32_t page = std::clamp<int32_t>(selectedIndex_, 0, int32_t(n) - 1);
    if (pager) {
        pager->positions = positions;
        pager->SetPage(page);
    }
    laidOut_ = true;
    if (PageControl* pc = pageControl.get()) {
        pc->SetNumberOfPages(int32_t(n));
        pc->SetCurrentPage(selectedIndex_);
    }
}

void WorldsScrollView::SetSelectedIndex(int32_t index) {
    if (index == selectedIndex_) return;
    Follow(index);
    // A choice made once the pages are laid out (the menu landing on a world) shows that page.
    PagedScrollRect* pager = scrollRect.get();
    if (laidOut_ && pager && index >= 0 && size_t(index) < pager->positions.size() && pager->page() != index)
        pager->SetPage(index);
}

void WorldsScrollView::Follow(int32_t index) {
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    if (PageControl* pc = pageControl.get()) pc->SetCurrentPage(index);
}

World* WorldsScrollView::selectedWorld() const {
    if (selectedIndex_ < 0 || size_t(selectedIndex_) >= worldHeaders.size()) return nullptr;
    WorldHeader* h = worldHeaders[size_t(selectedIndex_)].get();
    return h ? h->world.get() : nullptr;
}

void WorldsScrollView::SetSelectedWorld(World* world) {
    if (!world) return;
    for (size_t i = 0; i < worldHeaders.size(); ++i)
        if (WorldHeader* h = worldHeaders[i].get(); h && h->world.get() == world) {
            SetSelectedIndex(int32_t(i));
            return;
        }
}

void WorldsScrollView::SelectLast() {
    if (!worldHeaders.empty()) SetSelectedIndex(int32_t(worldHeaders.size()) - 1);
}

void WorldsScrollView::OnScroll(float x) {
    const size_t n = worldHeaders.size();
    if (n == 0) return;
    auto headerX = [&](size_t i) {
        WorldHeader* h = worldHeaders[i].get();
        return h ? h->transform().position().x : 0.0f;
    };
    Transform* camera = cameraTransform.get();
    Vector3 position = camera ? camera->position() : Vector3{0, 0, 0};
    if (x <= 0) {
        position.x = headerX(0);
    } else if (x >= 1) {
        position.x = headerX(n - 1);
    } else {
        for (size_t i = 0; i + 1 < scrolls.size() && i + 1 < n; ++i) {
            if (x > scrolls[i + 1]) continue;
            float span = scrolls[i + 1] - scrolls[i];
            float t = span > 0 ? (x - scrolls[i]) / span : 0.0f;
            position.x = headerX(i) + t * (headerX(i + 1) - headerX(i));
            break;
        }
    }
    if (PagedScrollRect* pager = scrollRect.get()) Follow(pager->page());
    if (camera) camera->SetPosition(position);
}

void WorldsScrollView::LateUpdate() {
    EventSystem* events = EventSystem::current();
    Object* selected = events ? events->currentSelectedGameObject() : nullptr;
    if (selected == lastSelected_.get()) return;
    lastSelected_ = Ref<Object>(selected);
    PagedScrollRect* pager = scrollRect.get();
    if (!selected || !pager) return;
    for (size_t i = 0; i < worldHeaders.size(); ++i) {
        WorldHeader* h = worldHeaders[i].get();
        if (!h) continue;
        for (Transform* t = &selected->transform(); t; t = t->parent())
            if (t == &h->transform()) {
                if (pager->page() != int32_t(i) && !(pager->scrolling && pager->nearest(pager->targetPosition) == int32_t(i)))
                    pager->ScrollTo(int32_t(i));
                return;
            }
    }
}

void WorldsScrollView::CheckScores() {
    PageControl* pc = pageControl.get();
    if (!pc || !GameManager::HasInstance()) return;
    const auto scores = GameManager::bestScores();
    for (size_t i = 0; i < worldHeaders.size(); ++i) {
        WorldHeader* h = worldHeaders[i].get();
        const World* w = h ? h->world.get() : nullptr;
        bool flagged = false;
        if (w)
            for (const auto& [level, score] : scores)
                if (score.Flag && level.starts_with(w->identifier)) {
                    flagged = true;
                    break;
                }
        pc->SetBadgeActive(int32_t(i), flagged);
    }
}

void WorldsScrollView::Turn(int direction) {
    turnedFrame_ = Time::frameCount();
    PagedScrollRect* pager = scrollRect.get();
    if (!pager) return;
    int32_t page = pager->page();
    int32_t last = int32_t(pager->positions.size()) - 1;
    if (direction > 0 && page < last) pager->ScrollTo(page + 1);
    if (direction < 0 && page > 0) pager->ScrollTo(page - 1);
}

bool WorldsScrollView::OnKeyDown() {
    if (!hasSelection() || !IsInteractable()) return false;
    int direction = Input::GetKeyDown(KeyCode::RightArrow) ? 1 : Input::GetKeyDown(KeyCode::LeftArrow) ? -1 : 0;
    if (direction == 0) return false;
    // The event system may have turned the page for this very press already.
    if (turnedFrame_ != Time::frameCount()) Turn(direction);
    return true;
}

void WorldsScrollView::OnMove(const AxisEventData& e) {
    if (e.moveDir == MoveDirection::Left || e.moveDir == MoveDirection::Right) {
        if (turnedFrame_ != Time::frameCount()) Turn(e.moveDir == MoveDirection::Right ? 1 : -1);
        return;
    }
    // Down goes into the page on show: to its first level that can be chosen.
    if (e.moveDir == MoveDirection::Down && selectedIndex_ >= 0 && size_t(selectedIndex_) < worldHeaders.size())
        if (WorldHeader* h = worldHeaders[size_t(selectedIndex_)].get())
            for (Button* b : h->GetComponentsInChildren<Button>())
                if (b->IsInteractable()) {
                    b->Select();
                    return;
                }
    Selectable::OnMove(e);
}

void WorldsScrollView::OnPointerClick(const PointerEventData& e) {
    if (!e.dragging) onPointerClick.Invoke();
}

void WorldsScrollView::OnSelect(const BaseEventData& e) {
    Selectable::OnSelect(e);
    if (PageControl* pc = pageControl.get()) pc->SetHighlighted(true);
}

void WorldsScrollView::OnDeselect(const BaseEventData& e) {
    Selectable::OnDeselect(e);
    if (PageControl* pc = pageControl.get()) pc->SetHighlighted(false);
}

}  // namespace skarvel
