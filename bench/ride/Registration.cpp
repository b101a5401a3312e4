// The types and engine systems of the libraries this benchmark links, as a program adds them at start-up.
#include "engine/systems/StandardSystems.h"
#include "game/ride/Registration.h"
#include "game/water/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterGameRideTypes();
    skarvel::RegisterGameWaterTypes();
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace
