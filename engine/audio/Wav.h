#pragma once
// Reading and writing WAV files: PCM 8/16/24/32-bit and 32-bit float, plain or extensible.
#include <cstdint>
#include <string>
#include <vector>

namespace skarvel {

struct PcmData {
    std::vector<int16_t> samples;  // interleaved
    int channels = 0;
    int sampleRate = 0;
};

// False with *error when the bytes are not a WAV this reader understands.
bool DecodeWav(const std::vector<uint8_t>& bytes, PcmData& out, std::string* error);
// Ogg Vorbis through stb_vorbis.
bool DecodeVorbis(const std::vector<uint8_t>& bytes, PcmData& out, std::string* error);
// Writes interleaved float samples as 16-bit PCM; false when the file cannot be written.
bool WriteWav16(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate);

}  // namespace skarvel
