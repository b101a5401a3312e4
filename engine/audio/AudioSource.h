#pragma once
// A sound emitter on an object: one clip that plays (looped or not) with pitch and volume, plus
// fire-and-forget one-shots. It holds the playing state the game reads and writes; the mixer that
// turns that state into samples reads the same fields.
#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace skarvel {

class AudioSource : public Component {
public:
    Ref<AudioClip> clip;
    float volume = 1.0f;         // 0..1
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    // Keeps playing while the listener is paused (music and interface sounds).
    bool ignoreListenerPause = false;
    bool ignoreListenerVolume = false;

    template <class V> void Fields(V& v) {
        v("clip", clip);
        v("volume", volume);
        v("pitch", pitch);
        v("loop", loop);
        v("playOnAwake", playOnAwake);
        v("mute", mute);
        v("ignoreListenerPause", ignoreListenerPause);
        v("ignoreListenerVolume", ignoreListenerVolume);
    }

    void Play();
    void Stop();
    // Pauses this source alone; UnPause resumes it where it was.
    void Pause();
    void UnPause();
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.0f);

    // Started and neither stopped nor paused on its own (the listener's pause is separate).
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    // Playing and heard now: not muted, not held by a listener pause it obeys.
    bool audible() const;

    // What the last one-shot was, for the mixer and for tests.
    struct OneShot {
        Ref<AudioClip> clip;
        float volumeScale = 0.0f;
    };
    const OneShot& lastOneShot() const { return lastOneShot_; }
    int64_t oneShotCount() const { return oneShotCount_; }
    int64_t playCount() const { return playCount_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    bool playing_ = false;
    bool paused_ = false;
    OneShot lastOneShot_;
    int64_t oneShotCount_ = 0;
    int64_t playCount_ = 0;
};

// The ear of the scene; its static pause and volume act on every source.
class AudioListener : public Component {
public:
    // Holds every source that does not ignore the listener pause.
    static bool pause();
    static void SetPause(bool paused);
    static float volume();
    static void SetVolume(float v);
};

}  // namespace skarvel
