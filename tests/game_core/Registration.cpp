// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/content/Registration.h"
#include "game/core/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterGameCoreTypes();
    skarvel::AddContentSystem();
    return true;
}();
}  // namespace
