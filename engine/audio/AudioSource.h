#pragma once
// A sound emitter on an object: one clip that plays (looped or not) with pitch and volume, plus
// fire-and-forget one-shots that may overlap. The source keeps the playing state the game reads;
// the audio engine turns it into sound when a device or a capture is open.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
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
    // Output mixer group: `output` of `mixer`; no mixer plays straight to the master.
    Ref<AudioMixer> mixer;
    std::string output;

    template <class V> void Fields(V& v) {
        v("clip", clip);
        v("volume", volume);
        v("pitch", pitch);
        v("loop", loop);
        v("playOnAwake", playOnAwake);
        v("mute", mute);
        v("ignoreListenerPause", ignoreListenerPause);
        v("ignoreListenerVolume", ignoreListenerVolume);
        v("mixer", mixer);
        v("output", output);
    }

    AudioSource();
    ~AudioSource() override;

    // Play and PlayOneShot do nothing on a disabled source or an inactive object.
    void Play();
    void Stop();
    // Pauses this source alone; UnPause resumes it where it was.
    void Pause();
    void UnPause();
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.0f);

    // Started and neither stopped, ended nor paused on its own (the listener's pause is separate).
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    // Playing and heard now: not muted, not held by a listener pause it obeys.
    bool audible() const;
    // Whether time runs for it now (started, not paused, not held by the listener pause).
    bool running() const;
    // Position in the clip, seconds.
    float time() const { return float(time_); }
    void SetTime(float seconds);
    // The gain it plays at now: volume x its mixer group x the listener volume it obeys.
    float effectiveGain() const;

    // What the last one-shot was, for the mixer and for tests.
    struct OneShot {
        Ref<AudioClip> clip;
        float volumeScale = 0.0f;
    };
    const OneShot& lastOneShot() const { return lastOneShot_; }
    int64_t oneShotCount() const { return oneShotCount_; }
    int64_t playCount() const { return playCount_; }
    // One-shots still sounding.
    size_t activeOneShots() const { return voices_.size(); }

    void OnEnable() override;
    void OnDisable() override;

    // The audio engine's view of a source.
    struct Voice {
        Ref<AudioClip> clip;
        float scale = 1.0f;
        double time = 0.0;
        unsigned backendSource = 0;
        uint64_t backendGeneration = 0;
        bool started = false;   // the backend has been told to play it
    };
    Voice& mainVoice() { return main_; }
    std::vector<Voice>& oneShotVoices() { return voices_; }
    bool restartRequested() const { return restart_; }
    void ClearRestart() { restart_ = false; }
    // The clip ran out (not looping): the source stops.
    void Ended() { playing_ = false; paused_ = false; }
    void AdvanceTime(double seconds);
    static const std::vector<AudioSource*>& all();

private:
    bool playing_ = false;
    bool paused_ = false;
    bool restart_ = false;
    double time_ = 0.0;
    Voice main_;
    std::vector<Voice> voices_;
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
