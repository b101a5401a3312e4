// The types and engine systems of the libraries this suite links, as a program adds them at start-up.
#include "engine/audio/Registration.h"
#include "engine/content/Registration.h"
#include "engine/net/Registration.h"
#include "engine/physics/Registration.h"
#include "engine/render/Registration.h"
#include "game/server/Registration.h"

namespace {
[[maybe_unused]] const bool registered = [] {
    skarvel::RegisterGameServerTypes();
    skarvel::AddContentSystem();
    skarvel::AddAudioSystem();
    skarvel::AddRenderSystem();
    skarvel::AddPhysicsSystem();
    skarvel::AddNetSystem();
    return true;
}();
}  // namespace
