// stb_vorbis is a single-file library: this translation unit holds its implementation.
#include <cstdlib>

#include "engine/audio/Wav.h"

#include <stb_vorbis.h>

namespace skarvel {

bool DecodeVorbis(const std::vector<uint8_t>& bytes, PcmData& out, std::string* error) {
    int channels = 0, rate = 0;
    short* pcm = nullptr;
    const int frames = stb_vorbis_decode_memory(bytes.data(), int(bytes.size()), &channels, &rate, &pcm);
    if (frames <= 0 || !pcm) {
        std::free(pcm);
        if (error) *error = "not a readable Ogg Vorbis stream";
        return false;
    }
    if (channels < 1 || channels > 2) {
        std::free(pcm);
        if (error) *error = "only mono and stereo are played";
        return false;
    }
    out.samples.assign(pcm, pcm + size_t(frames) * size_t(channels));
    std::free(pcm);
    out.channels = channels;
    out.sampleRate = rate;
    return true;
}

}  // namespace skarvel
