#pragma once
// A sound asset: the record names a WAV or Ogg Vorbis file under the content folders; the
// samples are decoded once, on first need, and kept as 16-bit PCM. A clip can also be filled in
// code (tests, synthesised tones).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/Record.h"

namespace skarvel {

class AudioClip : public Record {
public:
    std::string file;        // "Audio/coin.wav", looked up in the content folders
    float length = 0.0f;     // seconds; the decoded length replaces it
    int frequency = 48000;
    int channels = 1;

    template <class V> void Fields(V& v) {
        v("file", file);
        v("length", length);
        v("frequency", frequency);
        v("channels", channels);
    }

    ~AudioClip() override;

    // Decodes the file the first time; later calls only report. A clip that cannot be read or
    // decoded logs once and stays silent (false).
    bool Load();
    bool loaded() const { return !samples_.empty(); }
    // Replaces the samples (interleaved, -1..1) and the format.
    void SetSamples(const std::vector<float>& interleaved, int channelCount, int sampleRate);
    const std::vector<int16_t>& samples() const { return samples_; }
    int64_t frames() const { return channels > 0 ? int64_t(samples_.size()) / channels : 0; }
    // Bytes the decoded samples take.
    size_t memoryBytes() const { return samples_.size() * sizeof(int16_t); }
    // Bytes of every decoded clip alive.
    static size_t totalMemoryBytes();

    // The backend's buffer for these samples, valid for one backend generation.
    unsigned backendBuffer = 0;
    uint64_t backendGeneration = 0;

private:
    void Adopt(std::vector<int16_t> pcm, int channelCount, int sampleRate);
    std::vector<int16_t> samples_;
    bool tried_ = false;
};

}  // namespace skarvel
