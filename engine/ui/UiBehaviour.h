#pragma once
// UiBehaviour: a component that takes the UI's selection, submit, cancel and move events.
#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace skarvel {

// A component that takes the UI's non-pointer events: selection, submit, cancel, navigation
// moves. Pointer events are Component's own hooks.
class UiBehaviour : public Component {
public:
    virtual void OnSelect(const BaseEventData&) {}
    virtual void OnDeselect(const BaseEventData&) {}
    // Return or gamepad button 0 on the selected object.
    virtual void OnSubmit(const BaseEventData&) {}
    // Escape on the selected object or an ancestor; call Use() to take it.
    virtual void OnCancel(const BaseEventData&) {}
    // An arrow key or stick direction while selected.
    virtual void OnMove(const AxisEventData&) {}
    // A press that may turn into a drag of this object.
    virtual void OnInitializePotentialDrag(const PointerEventData&) {}
};

}  // namespace skarvel
