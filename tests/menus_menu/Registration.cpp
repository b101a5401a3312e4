// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/animation/Registration.h"
#include "engine/systems/StandardSystems.h"
#include "game/flow/Registration.h"
#include "game/hud/Registration.h"
#include "game/localization/Registration.h"
#include "game/menus/Registration.h"
#include "game/objects/Registration.h"
#include "game/ride/Registration.h"
#include "game/server/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterAnimationTypes();
    skarvel::RegisterGameRideTypes();
    skarvel::RegisterGameFlowTypes();
    skarvel::RegisterGameServerTypes();
    skarvel::RegisterGameLocalizationTypes();
    skarvel::RegisterGameMenusTypes();
    skarvel::RegisterGameHudTypes();
    skarvel::RegisterGameObjectsTypes();
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace
