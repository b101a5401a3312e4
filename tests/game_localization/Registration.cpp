// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/content/Registration.h"
#include "engine/render/Registration.h"
#include "game/localization/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterGameLocalizationTypes();
    skarvel::RegisterRenderTypes();
    skarvel::AddContentSystem();
    return true;
}();
}  // namespace
