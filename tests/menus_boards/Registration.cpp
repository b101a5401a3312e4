// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "apps/common/GameTypes.h"
#include "engine/systems/StandardSystems.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterAllGameTypes();
    skarvel::AddStandardSystems();
    return true;
}();
}  // namespace
