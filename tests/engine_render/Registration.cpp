// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/content/Registration.h"
#include "engine/render/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterRenderTypes();
    skarvel::AddContentSystem();
    skarvel::AddRenderSystem();
    return true;
}();
}  // namespace
