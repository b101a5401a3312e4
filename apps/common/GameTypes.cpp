#include "apps/common/GameTypes.h"

#include "game/demo/Registration.h"
#include "game/hud/Registration.h"
#include "game/localization/Registration.h"
#include "game/objects/Registration.h"
#include "game/ride/Registration.h"

namespace skarvel {

void RegisterAllGameTypes() {
    RegisterGameRideTypes();
    RegisterGameObjectsTypes();
    RegisterGameDemoTypes();
    RegisterGameLocalizationTypes();
    RegisterGameHudTypes();
}

}  // namespace skarvel
