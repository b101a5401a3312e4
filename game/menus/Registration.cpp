#include "game/menus/Registration.h"

#include "engine/content/Registry.h"
#include "engine/ui/Registration.h"
#include "engine/ui/UiEvent.h"
#include "game/menus/MenuStub.h"

namespace skarvel {

void RegisterGameMenusTypes() {
    RegisterUiTypes();
    TypeRegistry::RegisterComponent<MenuStub>("MenuStub");
    UiMethods::Add<MenuStub>("RideAgain", &MenuStub::RideAgain);
    UiMethods::Add<MenuStub>("Quit", &MenuStub::Quit);
}

}  // namespace skarvel
