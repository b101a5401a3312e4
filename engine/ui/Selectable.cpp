/*
 * Derives one visual state from a control's press, hover and selection flags and tints a graphic
 * to match. Pointer and selection events change a flag and then call Refresh, which skips the work
 * when the state equals the one last applied. Interactable flags are polled, so a change to them
 * shows only at the next Refresh or RefreshAll. Enabled controls share one list, joined in
 * OnEnable and left in OnDisable; directional navigation searches it for a neighbour and passes
 * that to the event system.
 */
#include "engine/ui/Selectable.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

namespace {
// Holds borrowed pointers. Removal moves the last entry into the gap, so the order is not the
// order of enabling.
std::vector<Selectable*>& List() {
    static std::vector<Selectable*> v;
    return v;
}
}  // namespace

const Color& ColorBlock::For(SelectionState s) const {
    switch (s) {
        case SelectionState::Highlighted: return highlightedColor;
        case SelectionState::Pressed: return pressedColor;
        case SelectionState::Selected: return selectedColor;
        case SelectionState::Disabled: return disabledColor;
        default: return normalColor;
    }
}

const std::vector<Selectable*>& Selectable::allSelectables() { return List(); }

void Selectable::ResetRegistry() { List().clear(); }

void Selectable::RefreshAll() {
    auto& v = List();
    // An OnStateChanged override may enable or disable controls and so resize the list; an index
    // checked against the current size survives that, an iterator would not.
    for (size_t i = 0; i < v.size(); ++i) v[i]->Refresh();
}

bool Selectable::IsInteractable() const { return interactable && GroupStateOf(object()).interactable; }

SelectionState Selectable::currentSelectionState() const {
    // The order of the tests is the priority. A press counts only while the pointer is over the
    // control: dragging off a selected one shows Selected, and coming back shows Pressed again.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_ && pointerInside_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Refresh(bool force) {
    SelectionState s = currentSelectionState();
    if (!force && appliedOnce_ && s == applied_) return;
    // A forced call repaints an unchanged state, but OnStateChanged still runs only for a real
    // change or the first time.
    bool changed = !appliedOnce_ || s != applied_;
    applied_ = s;
    appliedOnce_ = true;
    if (transition == SelectableTransition::ColorTint)
        if (Graphic* g = targetGraphic.get()) g->SetColor(colors.For(s));
    if (changed) OnStateChanged(s);
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    listIndex_ = int64_t(List().size());
    List().push_back(this);
    Refresh(true);
}

void Selectable::OnDisable() {
    auto& v = List();
    // ResetRegistry leaves listIndex_ as it was, so the index may be stale; the bounds and
    // identity tests stop it from removing another control. Removing index 1 of [A, B, C, D] moves
    // D there, gives D index 1 and drops the tail.
    if (listIndex_ >= 0 && size_t(listIndex_) < v.size() && v[size_t(listIndex_)] == this) {
        v[size_t(listIndex_)] = v.back();
        v[size_t(listIndex_)]->listIndex_ = listIndex_;
        v.pop_back();
    }
    listIndex_ = -1;
    // Without this, a control disabled while hovered or pressed would come back in that state.
    pointerInside_ = pointerDown_ = hasSelection_ = false;
    Refresh(true);
}

void Selectable::Select() {
    if (auto* es = EventSystem::current()) es->SetSelectedGameObject(object());
}

void Selectable::OnPointerDown(const PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    if (IsInteractable() && navigation.mode != NavigationMode::None) Select();
    pointerDown_ = true;
    Refresh();
}
void Selectable::OnPointerUp(const PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    pointerDown_ = false;
    Refresh();
}
void Selectable::OnPointerEnter(const PointerEventData&) {
    pointerInside_ = true;
    Refresh();
}
void Selectable::OnPointerExit(const PointerEventData&) {
    pointerInside_ = false;
    Refresh();
}
void Selectable::OnSelect(const BaseEventData&) {
    hasSelection_ = true;
    Refresh();
}
void Selectable::OnDeselect(const BaseEventData&) {
    hasSelection_ = false;
    Refresh();
}

void Selectable::OnMove(const AxisEventData& e) {
    Selectable* next = nullptr;
    switch (e.moveDir) {
        case MoveDirection::Left: next = FindSelectableOnLeft(); break;
        case MoveDirection::Right: next = FindSelectableOnRight(); break;
        case MoveDirection::Up: next = FindSelectableOnUp(); break;
        case MoveDirection::Down: next = FindSelectableOnDown(); break;
        default: break;
    }
    if (next && next->isActiveAndEnabled() && e.eventSystem) e.eventSystem->SetSelectedGameObject(next->object());
}

Selectable* Selectable::FindSelectable(const Vector2& dir) const {
    auto* rt = RectTransform::Of(object());
    if (!rt) return nullptr;
    // A zero direction stays zero because it cannot be normalized; no candidate then lies ahead
    // and the result is null.
    Vector2 d = glm::length(dir) > 0 ? glm::normalize(dir) : dir;
    Rect r = rt->worldRect();
    // Start from the edge of this box facing the direction.
    Vector2 from = r.center() + Vector2(d.x * r.width * 0.5f, d.y * r.height * 0.5f);
    float best = 0;
    Selectable* pick = nullptr;
    for (Selectable* s : List()) {
        if (s == this || !s->IsInteractable() || s->navigation.mode == NavigationMode::None) continue;
        auto* srt = RectTransform::Of(s->object());
        if (!srt) continue;
        Vector2 to = srt->worldRect().center() - from;
        float along = glm::dot(d, to);
        // Drops centres level with or behind the starting edge, which also keeps the division
        // below from meeting a zero distance.
        if (along <= 0) continue;
        // Prefer near and straight ahead: the projection over the squared distance.
        float score = along / glm::dot(to, to);
        // Going right, a centre at offset (100, 0) scores 100 / 10000 = 0.01 and one equally far
        // at (60, 80) scores 60 / 10000 = 0.006, so the first wins. On a tie the earlier list
        // entry stays.
        if (score > best) best = score, pick = s;
    }
    return pick;
}

namespace {
bool Allows(NavigationMode m, bool horizontal) {
    return m == NavigationMode::Automatic || (horizontal ? m == NavigationMode::Horizontal : m == NavigationMode::Vertical);
}
// Explicit links may point at disabled controls, which the list search does not meet, hence the
// active check. A failed link gives null, with no fallback to the geometric search.
Selectable* Usable(Selectable* s) { return s && s->isActiveAndEnabled() && s->IsInteractable() ? s : nullptr; }
}  // namespace

Selectable* Selectable::FindSelectableOnLeft() const {
    if (navigation.mode == NavigationMode::Explicit) return Usable(navigation.selectOnLeft.get());
    return Allows(navigation.mode, true) ? FindSelectable({-1, 0}) : nullptr;
}
Selectable* Selectable::FindSelectableOnRight() const {
    if (navigation.mode == NavigationMode::Explicit) return Usable(navigation.selectOnRight.get());
    return Allows(navigation.mode, true) ? FindSelectable({1, 0}) : nullptr;
}
Selectable* Selectable::FindSelectableOnUp() const {
    if (navigation.mode == NavigationMode::Explicit) return Usable(navigation.selectOnUp.get());
    return Allows(navigation.mode, false) ? FindSelectable({0, 1}) : nullptr;
}
Selectable* Selectable::FindSelectableOnDown() const {
    if (navigation.mode == NavigationMode::Explicit) return Usable(navigation.selectOnDown.get());
    return Allows(navigation.mode, false) ? FindSelectable({0, -1}) : nullptr;
}


}  // namespace skarvel
