// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/content/Registry.h"
#include "engine/systems/StandardSystems.h"
#include "game/localization/Registration.h"
#include "game/menus/MenuScript.h"
#include "game/menus/Registration.h"
#include "game/vehicles/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterGameVehiclesTypes();
    skarvel::RegisterGameLocalizationTypes();
    skarvel::RegisterGameMenusTypes();
    // The menu the parts' buttons call (its own library lists it once it has a real body).
    skarvel::TypeRegistry::RegisterComponent<skarvel::MenuScript>("MenuScript");
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace
