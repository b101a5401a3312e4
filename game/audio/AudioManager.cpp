#include "game/audio/AudioManager.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "game/core/ManagerWrapper.h"

namespace skarvel {

void NullAudioManagerImpl::PlaySfxClip(AudioClip* clip, float) { Log::Info("Play: ", clip ? clip->name : std::string()); }

void NullAudioManagerImpl::PlayClick() { Log::Info("PlayClick"); }

using AudioManagerWrapper = ManagerWrapper<BaseAudioManagerImpl, NullAudioManagerImpl>;

BaseAudioManagerImpl* AudioManager::instance() { return AudioManagerWrapper::instance(); }
bool AudioManager::HasInstance() { return AudioManagerWrapper::HasInstance(); }
void AudioManager::SetTemplate(Object* audioManagerTemplate) { AudioManagerWrapper::SetTemplate(audioManagerTemplate); }

}  // namespace skarvel
