// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/animation/Registration.h"
#include "engine/content/Registration.h"
#include "game/objects/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterAnimationTypes();
    skarvel::RegisterGameObjectsTypes();
    skarvel::AddContentSystem();
    return true;
}();
}  // namespace
