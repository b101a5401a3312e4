#include "game/menus/PageControl.h"

#include "engine/content/Resources.h"

namespace skarvel {

void PageIndicator::SetSelected(bool on) {
    _selected = on;
    if (Toggle* t = toggle.get()) t->SetIsOn(on);
}

void PageIndicator::SetHighlighted(bool on) {
    _highlighted = on;
    if (Animator* a = animator.get()) {
        // A trigger left over from a state it was already in would undo this one.
        a->ResetTrigger(on ? "Normal" : "Highlighted");
        a->SetTrigger(on ? "Highlighted" : "Normal");
    }
}

void PageControl::SetNumberOfPages(int32_t n) {
    for (auto& old : indicators)
        if (PageIndicator* i = old.get()) Destroy(i->object());
    indicators.clear();
    _currentIndicator = nullptr;
    _numberOfPages = n;
    PageIndicator* original = indicator.get();
    if (!original) return;
    for (int32_t i = 0; i < n; ++i) {
        Object* copy = Instantiate(original->object(), &transform());
        copy->name = "Page " + std::to_string(i);
        copy->transform().SetLocalScale({1, 1, 1});
        copy->SetActive(true);
        PageIndicator* made = copy->GetComponent<PageIndicator>();
        made->SetSelected(false);
        made->SetHighlighted(false);
        indicators.emplace_back(made);
    }
}

void PageControl::SetCurrentPage(int32_t page) {
    _currentPage = page;
    if (page >= 0 && size_t(page) < indicators.size()) SetCurrentIndicator(indicators[size_t(page)].get());
}

void PageControl::SetCurrentIndicator(PageIndicator* next) {
    if (PageIndicator* previous = _currentIndicator.get(); previous && previous != next) {
        previous->SetSelected(false);
        previous->SetHighlighted(false);
    }
    _currentIndicator = Ref<PageIndicator>(next);
    if (next) {
        next->SetSelected(true);
        next->SetHighlighted(_highlighted);
    }
}

void PageControl::SetHighlighted(bool on) {
    _highlighted = on;
    if (PageIndicator* current = _currentIndicator.get()) current->SetHighlighted(on);
}

void PageControl::SetBadgeActive(int32_t index, bool active) {
    if (index < 0 || size_t(index) >= indicators.size()) return;
    if (PageIndicator* i = indicators[size_t(index)].get())
        if (Object* b = i->badge.get()) b->SetActive(active);
}

}  // namespace skarvel
