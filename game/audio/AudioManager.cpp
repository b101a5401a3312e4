#include "game/audio/AudioManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/platform/Preferences.h"
#include "game/core/ManagerWrapper.h"

namespace skarvel {

namespace {
constexpr const char* MusicOnKey = "music_on";
constexpr const char* SfxOnKey = "sfx_on";
}  // namespace

// The volume is ignored, and a null clip logs an empty name.
void NullAudioManagerImpl::PlaySfxClip(AudioClip* clip, float) { Log::Info("Play: ", clip ? clip->name : std::string()); }

void NullAudioManagerImpl::PlayClick() { Log::Info("PlayClick"); }

void AudioManagerImpl::Awake() {
    // A missing key counts as on, and a stored value other than 1 as off. The field is set before
    // the setter runs, so the setter sees no change: it applies the state without writing the
    // preferences back.
    _musicOn = Preferences::GetInt(MusicOnKey, 1) == 1;
    SetMusicOn(_musicOn);
    _sfxOn = Preferences::GetInt(SfxOnKey, 1) == 1;
    SetSfxOn(_sfxOn);
    // Music and interface sounds play on through the pause at the end of a ride.
    for (auto& ref : musicSources)
        if (AudioSource* s = ref.get()) s->ignoreListenerPause = s->ignoreListenerVolume = true;
    if (AudioSource* sfx = sfxAudioSource.get()) sfx->ignoreListenerPause = true;
}

void AudioManagerImpl::OnApplicationPause(bool paused) { AudioEngine::SetPaused(paused); }

void AudioManagerImpl::SetMusicMode(MusicMode mode) {
    _musicMode = mode;
    // A mode without a snapshot is still remembered, but starts no transition.
    const AudioMixerSnapshot* target = mode == MusicMode::Gameplay ? gameplaySnapshot.get()
                                       : mode == MusicMode::Menu   ? menuSnapshot.get()
                                                                   : nullptr;
    if (target) target->TransitionTo(TransitionSeconds);
}

AudioClip* AudioManagerImpl::gameplayClip() const {
    const AudioSource* s = gameplaySource.get();
    return s ? s->clip.get() : nullptr;
}

void AudioManagerImpl::SetGameplayClip(AudioClip* clip) {
    AudioSource* s = gameplaySource.get();
    if (!s) return;
    // The source is stopped before its clip is swapped, then started again, so the new clip plays
    // from a fresh start. Without a source the request is dropped, and gameplayClip goes on
    // returning null.
    s->Stop();
    s->clip = Ref<AudioClip>(clip);
    s->Play();
}

void AudioManagerImpl::PlaySfxClip(AudioClip* clip, float volumeScale) {
    if (AudioSource* s = sfxAudioSource.get()) s->PlayOneShot(clip, volumeScale);
}

void AudioManagerImpl::PlayClick() { PlaySfxClip(clickClip.get(), 1.0f); }

void AudioManagerImpl::SetMusicOn(bool on) {
    // Sources are switched before the early return, because Awake calls this with a value equal to
    // the field.
    for (auto& ref : musicSources)
        if (AudioSource* s = ref.get()) s->SetEnabled(on);
    if (on == _musicOn) return;
    Preferences::SetInt(MusicOnKey, on ? 1 : 0);
    Preferences::Save();
    _musicOn = on;
}

void AudioManagerImpl::SetSfxOn(bool on) {
    // The mixer takes decibels: 0 leaves effects at full level, SfxOffDb (-80) makes them
    // practically inaudible.
    if (AudioMixer* m = audioMixer.get()) m->SetFloat("sfxVolume", on ? 0.0f : SfxOffDb);
    if (on == _sfxOn) return;
    Preferences::SetInt(SfxOnKey, on ? 1 : 0);
    Preferences::Save();
    _sfxOn = on;
}

// Unlike the two switches, muting is not stored in the preferences.
void AudioManagerImpl::SetMute(bool on) {
    _mute = on;
    if (const AudioMixerSnapshot* target = on ? audioOffSnapshot.get() : audioOnSnapshot.get())
        target->TransitionTo(TransitionSeconds);
}

void AudioSettingsScript::Start() {
    // The toggles show "off", so music that is on gives an unchecked toggle. Events fired while
    // these setters run are ignored, since disabled_ is cleared last; otherwise opening the screen
    // could play clicks.
    if (setMusicChecked) setMusicChecked(!AudioManager::musicOn());
    if (setSfxChecked) setSfxChecked(!AudioManager::sfxOn());
    disabled_ = false;
}

void AudioSettingsScript::ToggleMusic(bool checked) {
    if (disabled_) return;
    AudioManager::SetMusicOn(!checked);
    AudioManager::PlayClick();
}

void AudioSettingsScript::ToggleSfx(bool checked) {
    if (disabled_) return;
    AudioManager::SetSfxOn(!checked);
    AudioManager::PlayClick();
}

void AnimationSound::PlaySound(AudioClip* clip) {
    if (enabled()) AudioManager::PlaySfxClip(clip, 1.0f);
}

using AudioManagerWrapper = ManagerWrapper<BaseAudioManagerImpl, NullAudioManagerImpl>;

BaseAudioManagerImpl* AudioManager::instance() { return AudioManagerWrapper::instance(); }
bool AudioManager::HasInstance() { return AudioManagerWrapper::HasInstance(); }
void AudioManager::SetTemplate(Object* audioManagerTemplate) { AudioManagerWrapper::SetTemplate(audioManagerTemplate); }

}  // namespace skarvel
