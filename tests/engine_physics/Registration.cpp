// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/content/Registration.h"
#include "engine/physics/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterPhysicsTypes();
    skarvel::AddContentSystem();
    skarvel::AddPhysicsSystem();
    return true;
}();
}  // namespace
