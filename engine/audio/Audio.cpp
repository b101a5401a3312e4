#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Registration.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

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

std::vector<AudioSource*>& Sources() {
    static std::vector<AudioSource*> all;
    return all;
}

// A fresh engine starts with the listener unpaused at full volume. Sound advances once per
// frame on real time (game time may be stopped while music plays on).
class AudioSystem final : public EngineSystem {
public:
    void Render() override { AudioEngine::Update(Time::unscaledDeltaTime()); }
    void OnReset() override {
        Listener() = ListenerState{};
        AudioEngine::OnReset();
    }
};
}  // namespace

void AddAudioSystem() {
    static AudioSystem system;
    Engine::AddSystem(&system);
}

namespace {
// More overlapping one-shots than this on one source drop the oldest.
constexpr size_t MaxOneShots = 32;
}  // namespace

AudioSource::AudioSource() { Sources().push_back(this); }

AudioSource::~AudioSource() {
    std::erase(Sources(), this);
    AudioEngine::ReleaseSource(main_.backendSource, main_.backendGeneration);
    for (auto& v : voices_) AudioEngine::ReleaseSource(v.backendSource, v.backendGeneration);
}

const std::vector<AudioSource*>& AudioSource::all() { return Sources(); }

void AudioSource::Play() {
    // A disabled source stays silent (the music switch disables the music sources).
    if (!clip || !isActiveAndEnabled()) return;
    playing_ = true;
    paused_ = false;
    restart_ = true;
    time_ = 0.0;
    ++playCount_;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    time_ = 0.0;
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
    if (!isActiveAndEnabled()) return;
    if (voices_.size() >= MaxOneShots) {
        AudioEngine::ReleaseSource(voices_.front().backendSource, voices_.front().backendGeneration);
        voices_.erase(voices_.begin());
    }
    Voice v;
    v.clip = Ref<AudioClip>(oneShot);
    v.scale = std::max(0.0f, volumeScale);
    voices_.push_back(v);
}

bool AudioSource::audible() const { return running() && !mute; }

bool AudioSource::running() const {
    if (!isPlaying() && voices_.empty()) return false;
    if (paused_) return false;
    return ignoreListenerPause || !Listener().pause;
}

void AudioSource::SetTime(float seconds) {
    time_ = std::max(0.0f, seconds);
    restart_ = true;
}

float AudioSource::effectiveGain() const {
    if (mute) return 0.0f;
    float gain = Mathf::Clamp01(volume);
    if (const AudioMixer* m = mixer.get()) gain *= m->Gain(output);
    if (!ignoreListenerVolume) gain *= Listener().volume;
    return gain;
}

void AudioSource::AdvanceTime(double seconds) {
    time_ += seconds;
    const AudioClip* c = clip.get();
    const double length = !c ? 0.0 : c->loaded() && c->frequency > 0 ? double(c->frames()) / c->frequency : c->length;
    if (time_ < length) return;
    if (loop && length > 0.0) time_ = std::fmod(time_, length);
    else Ended();
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
    for (auto& v : voices_) AudioEngine::ReleaseSource(v.backendSource, v.backendGeneration);
    voices_.clear();
}

bool AudioListener::pause() { return Listener().pause; }
void AudioListener::SetPause(bool paused) { Listener().pause = paused; }
float AudioListener::volume() { return Listener().volume; }
void AudioListener::SetVolume(float v) { Listener().volume = Mathf::Clamp01(v); }

}  // namespace skarvel
