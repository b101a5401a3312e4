#include "engine/audio/AudioSource.h"
#include "engine/audio/Registration.h"

#include "engine/content/Registry.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

namespace {
struct ListenerState {
    bool pause = false;
    float volume = 1.0f;
};
ListenerState& Listener() {
    static ListenerState s;
    return s;
}

// A fresh engine starts with the listener unpaused at full volume.
class AudioSystem final : public EngineSystem {
public:
    void OnReset() override { Listener() = ListenerState{}; }
};
}  // namespace

void AddAudioSystem() {
    static AudioSystem system;
    Engine::AddSystem(&system);
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    ++playCount_;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) {
        Log::Warning("PlayOneShot on '", object() ? object()->name : std::string("?"), "' without a clip");
        return;
    }
    lastOneShot_ = {Ref<AudioClip>(oneShot), volumeScale};
    ++oneShotCount_;
}

bool AudioSource::audible() const {
    if (!isPlaying() || mute) return false;
    return ignoreListenerPause || !Listener().pause;
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

bool AudioListener::pause() { return Listener().pause; }
void AudioListener::SetPause(bool paused) { Listener().pause = paused; }
float AudioListener::volume() { return Listener().volume; }
void AudioListener::SetVolume(float v) { Listener().volume = Mathf::Clamp01(v); }

}  // namespace skarvel
