#include "engine/audio/Registration.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Registry.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

void RegisterAudioTypes() {
    TypeRegistry::RegisterRecord<AudioClip>("AudioClip");
    TypeRegistry::RegisterComponent<AudioSource>("AudioSource");
    TypeRegistry::RegisterComponent<AudioListener>("AudioListener");
    TypeRegistry::RegisterRecord<AudioMixer>("AudioMixer");
    TypeRegistry::RegisterRecord<AudioMixerSnapshot>("AudioMixerSnapshot");
}

}  // namespace skarvel
