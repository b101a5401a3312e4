#pragma once
// Music and interface sounds through one long-lived manager. Until the audio manager template
// with its mixer is handed over, the instance is a NullAudioManagerImpl that only logs.
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace skarvel {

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
