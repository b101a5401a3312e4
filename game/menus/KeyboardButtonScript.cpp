#include "game/menus/KeyboardButtonScript.h"

#include "engine/input/Input.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiEvents.h"

namespace skarvel {

bool KeyboardButtonScript::OnKeyDown() {
    for (KeyCode key : keys)
        if (key != KeyCode::None && Input::GetKeyDown(key)) return Click() || consumeAllKeys;
    return consumeAllKeys;
}

bool KeyboardButtonScript::Click() {
    PointerEventData data;
    data.eventSystem = EventSystem::current();
    return UiEvents::Execute(object(), UiEventType::PointerClick, data);
}

}  // namespace skarvel
