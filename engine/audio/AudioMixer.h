#pragma once
// A mixer: named groups (each under an optional parent) with volumes in decibels, parameters
// exposed by name that drive a group's volume, and snapshots (a volume per group) the mixer
// blends to over a transition time. Volumes at or below -80 dB are silence.
#include <map>
#include <string>
#include <vector>

#include "engine/content/Record.h"

namespace skarvel {

class AudioMixerSnapshot;

class AudioMixer : public Record {
public:
    struct Group {
        std::string parent;   // empty: under the master
        float volume = 0.0f;  // dB
        template <class V> void Fields(V& v) {
            v("parent", parent);
            v("volume", volume);
        }
    };
    std::map<std::string, Group> groups;
    // Parameter name -> the group whose volume it sets.
    std::map<std::string, std::string> exposed;

    template <class V> void Fields(V& v) {
        v("groups", groups);
        v("exposed", exposed);
    }

    AudioMixer();
    ~AudioMixer() override;

    // Sets an exposed parameter (dB); false for a name that is not exposed. A parameter once set
    // holds its group against snapshots.
    bool SetFloat(const std::string& parameter, float db);
    bool GetFloat(const std::string& parameter, float& db) const;
    void ClearFloat(const std::string& parameter);

    // Blends every group the snapshot names from its volume now to the snapshot's over `seconds`
    // (at once for 0 or less). Groups it does not name go on with the blends they were in.
    void TransitionTo(const AudioMixerSnapshot& snapshot, float seconds);
    // Advances transitions by real seconds.
    void Advance(float seconds);

    // The group's own volume now (dB), its parents not included.
    float GroupVolume(const std::string& group) const;
    // Linear gain of a group with all its parents; 1 for no group, unknown groups are the master.
    float Gain(const std::string& group) const;
    // Back to the volumes the content gives, no parameter set, no transition.
    void ResetState();
    static void ResetAll();
    static void AdvanceAll(float seconds);

    static float DbToGain(float db);

private:
    struct Blend {
        float from = 0.0f, to = 0.0f;
        float time = 0.0f, elapsed = 0.0f;
    };
    std::map<std::string, float> current_;
    std::map<std::string, float> parameters_;
    std::map<std::string, Blend> blend_;
};

class AudioMixerSnapshot : public Record {
public:
    Ref<AudioMixer> mixer;
    std::map<std::string, float> volumes;  // group -> dB
    template <class V> void Fields(V& v) {
        v("mixer", mixer);
        v("volumes", volumes);
    }
    void TransitionTo(float seconds) const {
        if (AudioMixer* m = mixer.get()) m->TransitionTo(*this, seconds);
    }
};

}  // namespace skarvel
