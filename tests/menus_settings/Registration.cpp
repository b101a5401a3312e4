// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/animation/Registration.h"
#include "engine/systems/StandardSystems.h"
#include "game/hud/Registration.h"
#include "game/localization/Registration.h"
#include "game/menus/Registration.h"
#include "game/objects/Registration.h"
#include "game/ride/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterAnimationTypes();
    skarvel::RegisterGameRideTypes();
    skarvel::RegisterGameObjectsTypes();
    skarvel::RegisterGameLocalizationTypes();
    skarvel::RegisterGameMenusTypes();
    skarvel::RegisterGameHudTypes();
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace

#include "SettingsFixture.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Registry.h"
namespace skarvel::settingstest {
SKARVEL_COMPONENT(CountingAudio)
}  // namespace skarvel::settingstest
