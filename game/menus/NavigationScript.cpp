/*
 * On waking, sets navigation to None on the selectable controls below, inactive ones included, and
 * clears the event system's initial selection; Android TV is left unchanged.
 */
#include "game/menus/NavigationScript.h"

#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "game/core/AndroidHelper.h"

namespace skarvel {

void NavigationScript::Awake() {
    if (AndroidHelper::isAndroidTV()) return;
    for (Selectable* s : GetComponentsInChildren<Selectable>(true)) s->navigation.mode = NavigationMode::None;
    if (EventSystem* events = EventSystem::current()) events->firstSelectedGameObject = Ref<Object>();
}

}  // namespace skarvel
