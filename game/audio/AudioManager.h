#pragma once
// Music and interface sounds through one long-lived manager. Until the audio manager template
// with its mixer is handed over, the instance is a NullAudioManagerImpl that only logs.
#include <functional>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"

namespace skarvel {

class AudioSource;

enum class MusicMode { Menu = 0, Gameplay = 1 };

class BaseAudioManagerImpl : public Component {
public:
    virtual MusicMode musicMode() const { return musicMode_; }
    virtual void SetMusicMode(MusicMode mode) { musicMode_ = mode; }
    virtual AudioClip* gameplayClip() const { return gameplayClip_.get(); }
    virtual void SetGameplayClip(AudioClip* clip) { gameplayClip_ = Ref<AudioClip>(clip); }
    virtual void PlaySfxClip(AudioClip* clip, float volumeScale) = 0;
    virtual void PlayClick() = 0;
    virtual bool musicOn() const { return musicOn_; }
    virtual void SetMusicOn(bool on) { musicOn_ = on; }
    virtual bool sfxOn() const { return sfxOn_; }
    virtual void SetSfxOn(bool on) { sfxOn_ = on; }
    virtual bool mute() const { return mute_; }
    virtual void SetMute(bool on) { mute_ = on; }

private:
    MusicMode musicMode_ = MusicMode::Menu;
    Ref<AudioClip> gameplayClip_;
    bool musicOn_ = false;
    bool sfxOn_ = false;
    bool mute_ = false;
};

class NullAudioManagerImpl : public BaseAudioManagerImpl {
public:
    void PlaySfxClip(AudioClip* clip, float volumeScale) override;
    void PlayClick() override;
};

// The manager of the audio template: a mixer with snapshots for the two music modes and for
// muting, the music sources and the effects source.
class AudioManagerImpl : public BaseAudioManagerImpl {
public:
    Ref<AudioMixer> audioMixer;  // exposes "sfxVolume" (dB)
    Ref<AudioMixerSnapshot> audioOnSnapshot;
    Ref<AudioMixerSnapshot> audioOffSnapshot;
    Ref<AudioMixerSnapshot> menuSnapshot;
    Ref<AudioMixerSnapshot> gameplaySnapshot;
    Ref<AudioSource> gameplaySource;
    std::vector<Ref<AudioSource>> musicSources;
    Ref<AudioSource> sfxAudioSource;
    Ref<AudioClip> clickClip;

    template <class V> void Fields(V& v) {
        v("audioMixer", audioMixer);
        v("audioOnSnapshot", audioOnSnapshot);
        v("audioOffSnapshot", audioOffSnapshot);
        v("menuSnapshot", menuSnapshot);
        v("gameplaySnapshot", gameplaySnapshot);
        v("gameplaySource", gameplaySource);
        v("musicSources", musicSources);
        v("sfxAudioSource", sfxAudioSource);
        v("clickClip", clickClip);
    }

    static constexpr float TransitionSeconds = 0.5f;
    static constexpr float SfxOffDb = -80.0f;

    void Awake() override;
    // The app going to the background stops all sound; coming back resumes it.
    void OnApplicationPause(bool paused) override;

    MusicMode musicMode() const override { return _musicMode; }
    void SetMusicMode(MusicMode mode) override;
    AudioClip* gameplayClip() const override;
    void SetGameplayClip(AudioClip* clip) override;
    void PlaySfxClip(AudioClip* clip, float volumeScale) override;
    void PlayClick() override;
    bool musicOn() const override { return _musicOn; }
    void SetMusicOn(bool on) override;
    bool sfxOn() const override { return _sfxOn; }
    void SetSfxOn(bool on) override;
    bool mute() const override { return _mute; }
    void SetMute(bool on) override;

private:
    MusicMode _musicMode = MusicMode::Menu;
    bool _musicOn = true;
    bool _sfxOn = true;
    bool _mute = false;
};

// The two switches on a settings screen. A checked toggle means "off". The screen binds each
// toggle's "set checked" to the setters and its change event to ToggleMusic / ToggleSfx.
class AudioSettingsScript : public Component {
public:
    std::function<void(bool checked)> setMusicChecked;
    std::function<void(bool checked)> setSfxChecked;

    void Start() override;
    void ToggleMusic(bool checked);
    void ToggleSfx(bool checked);
    bool disabled() const { return disabled_; }

private:
    // Ignores toggle events until the toggles show the switches.
    bool disabled_ = true;
};

// Plays clips named by animation events on its object.
class AnimationSound : public Component {
public:
    void PlaySound(AudioClip* clip);
};

// Static facade: every call reaches the single instance, made on first use.
class AudioManager {
public:
    static BaseAudioManagerImpl* instance();
    static bool HasInstance();
    static void SetTemplate(Object* audioManagerTemplate);

    static MusicMode musicMode() { return instance()->musicMode(); }
    static void SetMusicMode(MusicMode mode) { instance()->SetMusicMode(mode); }
    static AudioClip* gameplayClip() { return instance()->gameplayClip(); }
    static void SetGameplayClip(AudioClip* clip) { instance()->SetGameplayClip(clip); }
    static void PlaySfxClip(AudioClip* clip, float volumeScale) { instance()->PlaySfxClip(clip, volumeScale); }
    static void PlayClick() { instance()->PlayClick(); }
    static bool musicOn() { return instance()->musicOn(); }
    static void SetMusicOn(bool on) { instance()->SetMusicOn(on); }
    static bool sfxOn() { return instance()->sfxOn(); }
    static void SetSfxOn(bool on) { instance()->SetSfxOn(on); }
    static bool mute() { return instance()->mute(); }
    static void SetMute(bool on) { instance()->SetMute(on); }
};

}  // namespace skarvel
