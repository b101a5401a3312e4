// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/systems/StandardSystems.h"
#include "game/objects/Registration.h"
#include "game/ride/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterGameRideTypes();
    skarvel::RegisterGameObjectsTypes();
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace
