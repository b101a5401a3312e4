#include "engine/audio/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace skarvel {

namespace {
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t ToPcm16(float v) { return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}
}  // namespace

bool DecodeWav(const std::vector<uint8_t>& bytes, PcmData& out, std::string* error) {
    const size_t n = bytes.size();
    if (n < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF/WAVE file");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    for (size_t at = 12; at + 8 <= n;) {
        const uint8_t* chunk = bytes.data() + at;
        size_t size = U32(chunk + 4);
        size_t body = at + 8;
        size_t avail = std::min(size, n - body);  // a truncated last chunk keeps what is there
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (avail < 16) return Fail(error, "short fmt chunk");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            bits = U16(chunk + 22);
            if (format == 0xFFFE && avail >= 26) format = U16(chunk + 8 + 24);  // sub-format GUID's first two bytes
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.data() + body;
            dataSize = avail;
        }
        at = body + size + (size & 1);
    }
    if (!format) return Fail(error, "no fmt chunk");
    if (!data) return Fail(error, "no data chunk");
    if (channels < 1 || channels > 2) return Fail(error, "only mono and stereo are played");
    if (rate < 1000 || rate > 384000) return Fail(error, "implausible sample rate");
    const bool isFloat = format == 3 && bits == 32;
    if (!isFloat && !(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)))
        return Fail(error, "unsupported sample format");
    const size_t width = bits / 8;
    const size_t count = dataSize / width;
    out.samples.resize(count - count % channels);
    for (size_t i = 0; i < out.samples.size(); ++i) {
        const uint8_t* p = data + i * width;
        switch (isFloat ? 0 : bits) {
            case 0: {
                float f;
                std::memcpy(&f, p, 4);
                out.samples[i] = ToPcm16(std::isfinite(f) ? f : 0.0f);
                break;
            }
            case 8: out.samples[i] = int16_t((int(p[0]) - 128) << 8); break;
            case 16: out.samples[i] = int16_t(U16(p)); break;
            case 24: out.samples[i] = int16_t(U16(p + 1)); break;
            case 32: out.samples[i] = int16_t(U16(p + 2)); break;
        }
    }
    out.channels = channels;
    out.sampleRate = int(rate);
    return true;
}

bool WriteWav16(const std::string& path, const std::vector<float>& interleaved, int channels, int sampleRate) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    auto u32 = [&](uint32_t v) { uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; f.write((const char*)b, 4); };
    auto u16 = [&](uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; f.write((const char*)b, 2); };
    const uint32_t dataBytes = uint32_t(interleaved.size() * 2);
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(sampleRate));
    u32(uint32_t(sampleRate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    std::vector<int16_t> pcm(interleaved.size());
    std::transform(interleaved.begin(), interleaved.end(), pcm.begin(), ToPcm16);
    f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    return bool(f.flush());
}

}  // namespace skarvel
