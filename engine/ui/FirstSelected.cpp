/*
 * Tracks enabled panel markers in the order they were enabled, and separately the newest one not
 * yet taken. Target() turns a marker into something the keys can select, checked at the time of
 * the call.
 */
#include "engine/ui/FirstSelected.h"

#include <algorithm>
#include <functional>

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"

namespace skarvel {

namespace {
std::vector<FirstSelected*>& List() {
    static std::vector<FirstSelected*> v;
    return v;
}
FirstSelected*& Newest() {
    static FirstSelected* p = nullptr;
    return p;
}
bool Usable(const Selectable* s) {
    return s && s->isActiveAndEnabled() && s->IsInteractable() && s->navigation.mode != NavigationMode::None;
}
Selectable* FirstUsableUnder(Object* o) {
    if (!o->activeInHierarchy()) return nullptr;
    if (auto* s = o->GetComponent<Selectable>(); Usable(s)) return s;
    // Searches depth first in child order, so the first usable control in the hierarchy wins.
    for (Transform* c : o->transform().children())
        if (Selectable* s = FirstUsableUnder(c->object())) return s;
    return nullptr;
}
}  // namespace

Selectable* FirstSelected::Target() const {
    // A selectable named explicitly but unusable yields null; the children are not searched
    // instead.
    if (Selectable* s = selectable.get()) return Usable(s) ? s : nullptr;
    return FirstUsableUnder(object());
}

const std::vector<FirstSelected*>& FirstSelected::all() { return List(); }

// Reading empties the slot, so an opened panel is reported once.
FirstSelected* FirstSelected::TakeNewest() { return std::exchange(Newest(), nullptr); }

void FirstSelected::ResetRegistry() {
    List().clear();
    Newest() = nullptr;
}

void FirstSelected::OnEnable() {
    List().push_back(this);
    Newest() = this;
}

void FirstSelected::OnDisable() {
    auto& v = List();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    if (Newest() == this) Newest() = nullptr;
}

}  // namespace skarvel
