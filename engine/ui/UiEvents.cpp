/*
 * Finds which components of an object take an event and calls their handler for it. Handles
 * decides per component, and Deliver makes the call. The hierarchy functions climb the parents
 * until an object has such a component; ExecuteHierarchy delivers to that one object and no
 * further up. An object that is inactive or being destroyed is passed over, while the climb goes
 * on to its parents.
 */
#include "engine/ui/UiEvents.h"

#include <typeinfo>

#include "engine/core/Object.h"
#include "engine/ui/UiBehaviour.h"

namespace skarvel {

namespace {
// Zero marks the events that have no hook in Component; Handles and Deliver treat these as
// UiBehaviour events.
uint16_t PointerBit(UiEventType t) {
    switch (t) {
        case UiEventType::PointerDown: return HookPointerDown;
        case UiEventType::PointerUp: return HookPointerUp;
        case UiEventType::PointerClick: return HookPointerClick;
        case UiEventType::PointerEnter: return HookPointerEnter;
        case UiEventType::PointerExit: return HookPointerExit;
        case UiEventType::BeginDrag: return HookBeginDrag;
        case UiEventType::Drag: return HookDrag;
        case UiEventType::EndDrag: return HookEndDrag;
        default: return 0;
    }
}

bool Handles(const Component* c, UiEventType t) {
    // The Transform is no handler; it reports every hook only because it is not registered.
    if (!c->isActiveAndEnabled() || c->destroyed() || typeid(*c) == typeid(Transform)) return false;
    // A pointer event needs an overridden hook, so an object without one lets the climb go on to
    // its parent. For the other events being a UiBehaviour is enough, even if its handler does
    // nothing.
    if (uint16_t bit = PointerBit(t)) return c->overrides(bit);
    return dynamic_cast<const UiBehaviour*>(c) != nullptr;
}

// The data must match the event, as static_cast does not check it: PointerEventData for the
// pointer events and InitializePotentialDrag, AxisEventData for Move.
void Deliver(Component* c, UiEventType t, const BaseEventData& d) {
    auto& p = static_cast<const PointerEventData&>(d);
    auto& a = static_cast<const AxisEventData&>(d);
    switch (t) {
        case UiEventType::PointerDown: c->OnPointerDown(p); break;
        case UiEventType::PointerUp: c->OnPointerUp(p); break;
        case UiEventType::PointerClick: c->OnPointerClick(p); break;
        case UiEventType::PointerEnter: c->OnPointerEnter(p); break;
        case UiEventType::PointerExit: c->OnPointerExit(p); break;
        case UiEventType::BeginDrag: c->OnBeginDrag(p); break;
        case UiEventType::Drag: c->OnDrag(p); break;
        case UiEventType::EndDrag: c->OnEndDrag(p); break;
        default: {
            // Handles has already proved this type with its dynamic_cast, so Deliver may only
            // follow a true result from it.
            auto* u = static_cast<UiBehaviour*>(c);
            switch (t) {
                case UiEventType::InitializePotentialDrag: u->OnInitializePotentialDrag(p); break;
                case UiEventType::Select: u->OnSelect(d); break;
                case UiEventType::Deselect: u->OnDeselect(d); break;
                case UiEventType::Submit: u->OnSubmit(d); break;
                case UiEventType::Cancel: u->OnCancel(d); break;
                case UiEventType::Move: u->OnMove(a); break;
                default: break;
            }
        }
    }
}
}  // namespace

bool UiEvents::CanHandle(const Object* o, UiEventType t) {
    if (!o || o->destroyPending() || !o->activeInHierarchy()) return false;
    for (auto& c : o->components())
        if (Handles(c.get(), t)) return true;
    return false;
}

bool UiEvents::Execute(Object* o, UiEventType t, const BaseEventData& d) {
    if (!o || o->destroyPending() || !o->activeInHierarchy()) return false;
    bool any = false;
    // By index: a handler may add components.
    const auto& comps = o->components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        // Asked just before each delivery, so a component that an earlier handler disabled is
        // skipped.
        if (!Handles(c, t)) continue;
        Deliver(c, t, d);
        any = true;
    }
    return any;
}

Object* UiEvents::GetEventHandler(Object* o, UiEventType t) {
    for (; o; o = o->transform().parent() ? o->transform().parent()->object() : nullptr)
        if (CanHandle(o, t)) return o;
    return nullptr;
}

Object* UiEvents::ExecuteHierarchy(Object* o, UiEventType t, const BaseEventData& d) {
    Object* h = GetEventHandler(o, t);
    if (h) Execute(h, t, d);
    return h;
}

}  // namespace skarvel
