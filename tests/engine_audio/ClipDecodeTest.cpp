/*
 * Tests reading and writing of clip data: the WAV formats that decode, input that is refused, a
 * clip's loading and memory count, and the WAV writer. Wav() puts files together in memory, with
 * fields a test can choose, and most go straight to DecodeWav. Whatever the input format, the
 * decoded samples are 16-bit, with channels interleaved. The last two tests go through files in a
 * scratch directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Wav.h"
#include "tests/testkit/Scratch.h"

using namespace skarvel;

namespace {

// WAV numbers are little-endian, so the low byte goes first; Put32 keeps that order by writing its
// low half first.
void Put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, uint16_t(v)), Put16(b, uint16_t(v >> 16)); }

// A WAV with the given header fields around `data` (already encoded samples).
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& data,
                         bool extensible = false) {
    // The four zero bytes after RIFF are the size field, left unfilled; the decoder is expected to
    // find its chunks without it.
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The extensible layout adds a 2-byte length and 22 bytes to the plain 16, which makes 40.
    Put32(b, extensible ? 40 : 16);
    Put16(b, extensible ? 0xFFFE : format);
    Put16(b, channels);
    Put32(b, 22050);
    Put32(b, 22050u * channels * bits / 8);
    // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and the byte rate above is 22050 times
    // that.
    Put16(b, uint16_t(channels * bits / 8));
    Put16(b, bits);
    if (extensible) {
        Put16(b, 22), Put16(b, bits), Put32(b, 0);
        Put16(b, format);  // the sub-format GUID starts with the plain format code
        // Fills the GUID up to 16 bytes, so the extension has its 22: 2 for the valid bits, 4 for
        // the channel mask and 16 here.
        for (int i = 0; i < 14; ++i) b.push_back(0);
    }
    b.insert(b.end(), {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'x', 'y'});  // a chunk to skip
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> Floats(std::initializer_list<float> v) {
    std::vector<uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}

TEST(ClipDecodeTest, ReadsTheSampleFormatsGameClipsComeIn) {
    // 8-bit samples are unsigned around 128, so 255 becomes 127 * 256 = 32512 and 0 becomes
    // -32768. The 24-bit value 0x4000FF keeps its upper 16 bits, 0x4000 = 16384. Floats are scaled
    // by 32767, rounded and clamped: 0.5 gives 16383.5 and so 16384, and 2.0 stops at 32767.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<int16_t> expected;
        int channels;
    } cases[] = {
        {"16-bit stereo", Wav(1, 2, 16, {0x00, 0x40, 0x00, 0xC0}), {16384, -16384}, 2},
        {"8-bit", Wav(1, 1, 8, {128, 255, 0}), {0, 32512, -32768}, 1},
        {"24-bit", Wav(1, 1, 24, {0xFF, 0x00, 0x40}), {16384}, 1},
        {"float extensible", Wav(3, 1, 32, Floats({0.5f, -1.0f, 2.0f}), true), {16384, -32767, 32767}, 1},
        {"odd sample count keeps whole frames", Wav(1, 2, 16, {1, 0, 2, 0, 3, 0}), {1, 2}, 2},
    };
    for (const Case& c : cases) {
        PcmData pcm;
        std::string error;
        ASSERT_TRUE(DecodeWav(c.file, pcm, &error)) << c.what << ": " << error;
        EXPECT_EQ(pcm.samples, c.expected) << c.what;
        EXPECT_EQ(pcm.channels, c.channels) << c.what;
        EXPECT_EQ(pcm.sampleRate, 22050) << c.what;
    }
}

TEST(ClipDecodeTest, RefusesWhatItCannotPlay) {
    std::vector<uint8_t> noData = Wav(1, 1, 16, {});
    noData.resize(noData.size() - 8);  // drop the data chunk's header
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no data chunk", noData},
        {"three channels", Wav(1, 3, 16, {0, 0, 0, 0, 0, 0})},
        {"ADPCM", Wav(2, 1, 4, {0, 0})},
    };
    for (const Case& c : cases) {
        PcmData pcm;
        std::string error;
        EXPECT_FALSE(DecodeWav(c.file, pcm, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    PcmData pcm;
    std::vector<uint8_t> garbage = {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The Ogg mark alone is not enough to decode, and a caller that wants no message may pass null
    // for the error.
    EXPECT_FALSE(DecodeVorbis(garbage, pcm, nullptr));
}

TEST(ClipDecodeTest, AClipDecodesItsFileOnceAndReportsItsMemory) {
    std::filesystem::path dir = testkit::ScratchPath("clip");
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "blip.wav").string();
    {
        std::vector<uint8_t> data(2 * 22050);  // one second of 16-bit mono
        auto bytes = Wav(1, 1, 16, data);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the clip loads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The total covers the clips of the whole process, so the test compares against a starting
    // value instead of zero.
    const size_t before = AudioClip::totalMemoryBytes();
    {
        AudioClip clip;
        clip.file = path;
        clip.length = 9.0f;  // the decoded length wins over the record's
        ASSERT_TRUE(clip.Load());
        // With the file gone, the second Load can succeed only from the samples already in memory.
        std::filesystem::remove(path);
        EXPECT_TRUE(clip.Load());  // not read again
        EXPECT_EQ(clip.frequency, 22050);
        EXPECT_FLOAT_EQ(clip.length, 1.0f);
        EXPECT_EQ(clip.memoryBytes(), 2u * 22050);
        EXPECT_EQ(AudioClip::totalMemoryBytes(), before + 2 * 22050);
    }
    EXPECT_EQ(AudioClip::totalMemoryBytes(), before);
    std::filesystem::remove_all(dir);
}

TEST(ClipDecodeTest, WrittenCapturesReadBack) {
    auto path = testkit::ScratchPath("wav") + "/capture.wav";
    // Two stereo frames; 1.5 is out of range and must be clamped to 32767 rather than wrap to a
    // negative sample.
    ASSERT_TRUE(WriteWav16(path, {0.5f, -0.5f, 1.5f, 0.0f}, 2, 48000));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcmData pcm;
    ASSERT_TRUE(DecodeWav(bytes, pcm, nullptr));
    EXPECT_EQ(pcm.samples, (std::vector<int16_t>{16384, -16384, 32767, 0}));
    EXPECT_EQ(pcm.sampleRate, 48000);
    std::filesystem::remove(path);
    EXPECT_FALSE(WriteWav16("/nonexistent-dir/x.wav", {}, 2, 48000));
}

}  // namespace
