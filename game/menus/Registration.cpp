#include "game/menus/Registration.h"

#include "engine/content/Registry.h"
#include "engine/ui/Registration.h"
#include "engine/ui/UiEvent.h"
#include "game/menus/MenuStub.h"
#include "game/menus/PurchaseKit.h"
#include "game/menus/ScrollRectScript.h"
#include "game/menus/UpgradeScript.h"
#include "game/menus/VehicleButtonScript.h"

namespace skarvel {

void RegisterGameMenusTypes() {
    RegisterUiTypes();
    TypeRegistry::RegisterComponent<MenuStub>("MenuStub");
    UiMethods::Add<MenuStub>("RideAgain", &MenuStub::RideAgain);
    UiMethods::Add<MenuStub>("Quit", &MenuStub::Quit);
    // The garage's price tag is content; its own fields come with the purchase kit.
    TypeRegistry::RegisterComponent<PriceTag>("PriceTag");
    TypeRegistry::RegisterComponent<VehicleButtonScript>("VehicleButtonScript");
    UiMethods::Add<VehicleButtonScript>("Select", &VehicleButtonScript::Select);
    TypeRegistry::RegisterComponent<ScrollRectScript>("ScrollRectScript");
    UiMethods::Add<ScrollRectScript>("Select", &ScrollRectScript::Select);
    TypeRegistry::RegisterComponent<UpgradeScript>("UpgradeScript");
    UiMethods::Add<UpgradeScript>("Upgrade", &UpgradeScript::Upgrade);
    UiMethods::Add<UpgradeScript>("Downgrade", &UpgradeScript::Downgrade);
}

}  // namespace skarvel
