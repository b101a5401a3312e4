// The types and engine systems of the libraries this benchmark links, as a program adds them at start-up.
#include "engine/animation/Registration.h"
#include "engine/content/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterAnimationTypes();
    skarvel::AddContentSystem();
    return true;
}();
}  // namespace
