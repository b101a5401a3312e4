#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/Wav.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"

namespace skarvel {

namespace {
size_t& Total() {
    static size_t bytes = 0;
    return bytes;
}
}  // namespace

AudioClip::~AudioClip() {
    Total() -= memoryBytes();
    AudioEngine::ReleaseBuffer(backendBuffer, backendGeneration);
}

size_t AudioClip::totalMemoryBytes() { return Total(); }

void AudioClip::Adopt(std::vector<int16_t> pcm, int channelCount, int sampleRate) {
    Total() -= memoryBytes();
    AudioEngine::ReleaseBuffer(backendBuffer, backendGeneration);
    backendBuffer = 0;
    samples_ = std::move(pcm);
    channels = channelCount;
    frequency = sampleRate;
    length = sampleRate > 0 ? float(double(frames()) / sampleRate) : 0.0f;
    Total() += memoryBytes();
}

void AudioClip::SetSamples(const std::vector<float>& interleaved, int channelCount, int sampleRate) {
    std::vector<int16_t> pcm(interleaved.size());
    std::transform(interleaved.begin(), interleaved.end(), pcm.begin(),
                   [](float v) { return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); });
    tried_ = true;
    Adopt(std::move(pcm), channelCount, sampleRate);
}

bool AudioClip::Load() {
    if (tried_) return loaded();
    tried_ = true;
    const std::string label = name.empty() ? file : name;
    if (file.empty()) {
        Log::Warning("audio: clip '", label, "' names no file; it stays silent");
        return false;
    }
    const std::string path = Resources::FindFile(file);
    std::ifstream in(path.empty() ? file : path, std::ios::binary);
    if (!in) {
        Log::Warning("audio: clip file '", file, "' not found; it stays silent");
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcmData pcm;
    std::string why;
    const bool ogg = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "OggS");
    if (!(ogg ? DecodeVorbis(bytes, pcm, &why) : DecodeWav(bytes, pcm, &why)) || pcm.samples.empty()) {
        Log::Warning("audio: clip '", file, "' cannot be decoded (", why.empty() ? "no samples" : why, "); it stays silent");
        return false;
    }
    Adopt(std::move(pcm.samples), pcm.channels, pcm.sampleRate);
    return true;
}

}  // namespace skarvel
