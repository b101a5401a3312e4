// The types and engine systems of the game programs, as they add them at start-up: the ride, and
// the HUD scene it loads over the level, so that the measured frames draw what a player sees.
#include "apps/common/GameTypes.h"
#include "engine/systems/StandardSystems.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterAllGameTypes();
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace
