// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/content/Registry.h"
#include "engine/systems/StandardSystems.h"
#include "game/localization/Registration.h"
#include "game/menus/MenuScript.h"
#include "game/menus/PurchaseKit.h"
#include "game/menus/Registration.h"
#include "game/vehicles/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterGameVehiclesTypes();
    skarvel::RegisterGameLocalizationTypes();
    skarvel::RegisterGameMenusTypes();
    // What the panels reach in the menu scene: the menu and the purchase dialogs (registering a
    // type again is harmless once their own libraries list them).
    skarvel::TypeRegistry::RegisterComponent<skarvel::MenuScript>("MenuScript");
    skarvel::TypeRegistry::RegisterComponent<skarvel::PurchaseAlert>("PurchaseAlert");
    skarvel::TypeRegistry::RegisterComponent<skarvel::ConverterScript>("ConverterScript");
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace
