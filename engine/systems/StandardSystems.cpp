/*
 * Calls each engine library's own registration function in turn; the order of the calls is the
 * order of registration, so moving a line changes it.
 */
#include "engine/systems/StandardSystems.h"

#include "engine/audio/Registration.h"
#include "engine/content/Registration.h"
#include "engine/input/Registration.h"
#include "engine/net/Registration.h"
#include "engine/physics/Registration.h"
#include "engine/render/Registration.h"
#include "engine/ui/Registration.h"

namespace skarvel {

void AddStandardSystems() {
    AddContentSystem();
    AddAudioSystem();
    AddRenderSystem();
    AddUiSystem();
    AddPhysicsSystem();
    AddInputSystem();
    AddNetSystem();
}

}  // namespace skarvel
