// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/content/Registration.h"
#include "engine/input/Registration.h"
#include "engine/render/Registration.h"
#include "engine/ui/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterUiTypes();
    skarvel::AddContentSystem();
    skarvel::AddRenderSystem();
    skarvel::AddUiSystem();
    skarvel::AddInputSystem();
    return true;
}();
}  // namespace
