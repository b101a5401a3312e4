#include "apps/common/GameTypes.h"

#include "game/demo/Registration.h"
#include "game/hud/Registration.h"
#include "game/localization/Registration.h"
#include "game/menus/Registration.h"
#include "game/objects/Registration.h"
#include "game/ride/Registration.h"
#include "game/water/Registration.h"
#include "engine/ui/Registration.h"

namespace skarvel {

void RegisterAllGameTypes() {
    RegisterGameRideTypes();
    RegisterGameObjectsTypes();
    RegisterGameWaterTypes();
    RegisterGameDemoTypes();
    RegisterGameLocalizationTypes();
    // Screens are built of these; the scripted player and the pointer reach only registered handlers.
    RegisterUiTypes();
    RegisterGameHudTypes();
    RegisterGameMenusTypes();
}

}  // namespace skarvel
