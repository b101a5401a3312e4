#include "game/menus/Registration.h"

#include "engine/animation/AnimationEvents.h"
#include "engine/content/Registry.h"
#include "engine/ui/Registration.h"
#include "engine/ui/UiEvent.h"
#include "game/menus/Intro.h"
#include "game/menus/MenuStub.h"

namespace skarvel {

void RegisterGameMenusTypes() {
    RegisterUiTypes();
    TypeRegistry::RegisterComponent<Intro>("Intro");
    // Event handlers add up rather than replace each other: list them once.
    static const bool introHandlers = AnimationEventHandlers::Register("OnFadeOutEnd", &Intro::OnFadeOutEnd);
    (void)introHandlers;
    TypeRegistry::RegisterComponent<MenuStub>("MenuStub");
    UiMethods::Add<MenuStub>("RideAgain", &MenuStub::RideAgain);
    UiMethods::Add<MenuStub>("Quit", &MenuStub::Quit);
}

}  // namespace skarvel
