/*
 * Makes the audio components known to the type registry by name, after the engine's own audio
 * types. BaseAudioManagerImpl is left out because it is abstract and cannot be created.
 */
#include "game/audio/Registration.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Registration.h"
#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "game/audio/AudioManager.h"
#include "game/core/ManagerWrapper.h"

namespace skarvel {

void RegisterGameAudioTypes() {
    RegisterAudioTypes();
    // Each name is spelled the same as its class.
    TypeRegistry::RegisterComponent<NullAudioManagerImpl>("NullAudioManagerImpl");
    TypeRegistry::RegisterComponent<AudioManagerImpl>("AudioManagerImpl");
    TypeRegistry::RegisterComponent<AudioSettingsScript>("AudioSettingsScript");
    TypeRegistry::RegisterComponent<AnimationSound>("AnimationSound");
}

}  // namespace skarvel
