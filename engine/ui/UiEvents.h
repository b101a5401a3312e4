#pragma once
// Sending UI events to objects: to every active, enabled component that handles the event.
#include <cstdint>

#include "engine/ui/EventData.h"

namespace skarvel {

class Object;

enum class UiEventType : uint8_t {
    PointerDown, PointerUp, PointerClick, PointerEnter, PointerExit, BeginDrag, Drag, EndDrag,
    InitializePotentialDrag, Select, Deselect, Submit, Cancel, Move
};

class UiEvents {
public:
    // Delivers to the components of `o` that handle `type`; true when at least one did.
    static bool Execute(Object* o, UiEventType type, const BaseEventData& data);
    // Delivers to the first object from `o` upwards that handles `type`; that object, or null.
    static Object* ExecuteHierarchy(Object* o, UiEventType type, const BaseEventData& data);
    // The first object from `o` upwards that handles `type`, or null.
    static Object* GetEventHandler(Object* o, UiEventType type);
    static bool CanHandle(const Object* o, UiEventType type);
};

}  // namespace skarvel
