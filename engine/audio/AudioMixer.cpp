#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Registry.h"

namespace skarvel {

namespace {
std::vector<AudioMixer*>& Mixers() {
    static std::vector<AudioMixer*> all;
    return all;
}
constexpr float Silence = -80.0f;
}  // namespace

AudioMixer::AudioMixer() { Mixers().push_back(this); }
AudioMixer::~AudioMixer() { std::erase(Mixers(), this); }

float AudioMixer::DbToGain(float db) { return db <= Silence ? 0.0f : std::pow(10.0f, db / 20.0f); }

bool AudioMixer::SetFloat(const std::string& parameter, float db) {
    if (!exposed.count(parameter)) return false;
    parameters_[parameter] = std::max(db, Silence);
    return true;
}

bool AudioMixer::GetFloat(const std::string& parameter, float& db) const {
    auto it = exposed.find(parameter);
    if (it == exposed.end()) return false;
    auto p = parameters_.find(parameter);
    db = p != parameters_.end() ? p->second : GroupVolume(it->second);
    return true;
}

void AudioMixer::ClearFloat(const std::string& parameter) { parameters_.erase(parameter); }

void AudioMixer::TransitionTo(const AudioMixerSnapshot& snapshot, float seconds) {
    // Each group keeps its own blend: a snapshot for the music must not freeze a fade of the
    // master that another one started a moment before.
    for (const auto& [group, db] : snapshot.volumes) {
        if (!groups.count(group)) continue;
        blend_[group] = {GroupVolume(group), std::max(db, Silence), std::max(0.0f, seconds), 0.0f};
    }
    Advance(0.0f);
}

void AudioMixer::Advance(float seconds) {
    for (auto it = blend_.begin(); it != blend_.end();) {
        Blend& b = it->second;
        b.elapsed += std::max(0.0f, seconds);
        const float t = b.time > 0.0f ? std::min(1.0f, b.elapsed / b.time) : 1.0f;
        current_[it->first] = b.from + (b.to - b.from) * t;
        it = t >= 1.0f ? blend_.erase(it) : std::next(it);
    }
}

float AudioMixer::GroupVolume(const std::string& group) const {
    for (const auto& [name, target] : exposed)
        if (target == group)
            if (auto p = parameters_.find(name); p != parameters_.end()) return p->second;
    if (auto c = current_.find(group); c != current_.end()) return c->second;
    auto g = groups.find(group);
    return g != groups.end() ? g->second.volume : 0.0f;
}

float AudioMixer::Gain(const std::string& group) const {
    float gain = 1.0f;
    std::string at = group;
    for (int depth = 0; !at.empty() && depth < 16; ++depth) {  // bounded: content may loop parents
        auto g = groups.find(at);
        if (g == groups.end()) break;
        gain *= DbToGain(GroupVolume(at));
        at = g->second.parent;
    }
    return gain;
}

void AudioMixer::ResetState() {
    current_.clear();
    parameters_.clear();
    blend_.clear();
}

void AudioMixer::ResetAll() {
    for (AudioMixer* m : Mixers()) m->ResetState();
}

void AudioMixer::AdvanceAll(float seconds) {
    for (AudioMixer* m : Mixers()) m->Advance(seconds);
}


}  // namespace skarvel
