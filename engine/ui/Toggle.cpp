/*
 * Switches toggles on and off and keeps the members of a group exclusive. Clicks, submits and
 * setters go through Toggle::Set, which applies the group's rule, updates the graphic and tells
 * the group to switch the others off. A toggle is in its group's list only while enabled;
 * registeredWith_ records which group holds it, separately from the configured group_.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ToggleGroup.h"

namespace skarvel {

// ---- Toggle ---------------------------------------------------------------------------------
void Toggle::Set(bool on, bool notify) {
    ToggleGroup* g = group_.get();
    bool grouped = g && g->isActiveAndEnabled() && isActiveAndEnabled();
    // The only toggle on in a group that must keep one stays on.
    if (!on && isOn_ && grouped && !g->allowSwitchOff) {
        // Switching off is refused, without a callback, unless another registered toggle is on.
        bool other = false;
        for (Toggle* t : g->toggles()) other = other || (t != this && t->isOn_);
        if (!other) return;
    }
    if (on == isOn_) return;
    isOn_ = on;
    ShowGraphic();
    // Runs after isOn_ is set, so when B replaces A, A's listeners hear false with B already on,
    // and B's hear true last.
    if (on && grouped) g->NotifyToggleOn(this, notify);
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::SetGroup(ToggleGroup* g) {
    // Leaves the group it actually registered with, which can differ from group_. A disabled
    // toggle only stores the new group and registers in OnEnable.
    if (ToggleGroup* old = registeredWith_.get()) old->UnregisterToggle(this);
    registeredWith_ = nullptr;
    group_ = g;
    if (g && isActiveAndEnabled()) {
        g->RegisterToggle(this);
        registeredWith_ = g;
        if (isOn_) g->NotifyToggleOn(this);
    }
}

void Toggle::Start() { ShowGraphic(); }

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group_.get()) {
        g->RegisterToggle(this);
        registeredWith_ = g;
    }
    ShowGraphic();
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = registeredWith_.get()) g->UnregisterToggle(this);
    registeredWith_ = nullptr;
    Selectable::OnDisable();
}

void Toggle::OnPointerClick(const PointerEventData& e) {
    if (e.button == PointerButton::Left && IsInteractable()) SetIsOn(!isOn_);
}
void Toggle::OnSubmit(const BaseEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

// ---- ToggleGroup ----------------------------------------------------------------------------
void ToggleGroup::Start() { EnsureValidState(); }

void ToggleGroup::RegisterToggle(Toggle* t) {
    // Both OnEnable and SetGroup register, so a repeat must not add a second entry.
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}
void ToggleGroup::UnregisterToggle(Toggle* t) { std::erase(toggles_, t); }

void ToggleGroup::NotifyToggleOn(Toggle* on, bool sendCallback) {
    // Callbacks may register or unregister toggles, so the loop uses an index and re-reads the
    // size.
    for (size_t i = 0; i < toggles_.size(); ++i) {
        Toggle* t = toggles_[i];
        if (t != on && t->isOn_) {
            t->isOn_ = false;
            t->ShowGraphic();
            if (sendCallback) t->onValueChanged.Invoke(false);
        }
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    for (Toggle* t : toggles_)
        if (t->isOn_) return true;
    return false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles_)
        if (t->isOn_) out.push_back(t);
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    for (size_t i = 0; i < toggles_.size(); ++i) {
        Toggle* t = toggles_[i];
        if (!t->isOn_) continue;
        // Written directly because Set would refuse to switch off the last one when allowSwitchOff
        // is false.
        t->isOn_ = false;
        t->ShowGraphic();
        if (sendCallback) t->onValueChanged.Invoke(false);
    }
}

void ToggleGroup::EnsureValidState() {
    Toggle* first = nullptr;
    for (Toggle* t : toggles_)
        if (t->isOn_) {
            first = t;
            break;
        }
    // The earliest registered toggle that is on wins: with B and C on in [A, B, C], C goes off.
    // With none on, A is switched on through SetIsOn and its listeners hear it, unless the group
    // allows none.
    if (first) NotifyToggleOn(first);
    else if (!allowSwitchOff && !toggles_.empty()) toggles_.front()->SetIsOn(true);
}


}  // namespace skarvel
