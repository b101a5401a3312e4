#include "game/audio/Registration.h"

#include "engine/audio/Registration.h"
#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "game/audio/AudioManager.h"
#include "game/core/ManagerWrapper.h"

namespace skarvel {

void RegisterGameAudioTypes() {
    RegisterAudioTypes();
    TypeRegistry::RegisterComponent<NullAudioManagerImpl>("NullAudioManagerImpl");
}

}  // namespace skarvel
