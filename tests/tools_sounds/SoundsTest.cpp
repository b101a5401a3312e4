#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/sounds/Synth.h"

namespace fs = std::filesystem;
using namespace skarvel::sounds;
using Json = nlohmann::json;

namespace {

Json ReadJson(const fs::path& p) {
    std::ifstream in(p);
    return Json::parse(in);
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Clip {
    std::string name;
    Json record, recipe;
    ClipFormat format;
};

std::vector<Clip> Clips() {
    std::vector<Clip> clips;
    fs::path audio = fs::path(SKARVEL_SOURCE_DIR) / "content/Audio";
    for (const auto& e : fs::directory_iterator(audio)) {
        if (e.path().extension() != ".json") continue;
        Clip c;
        c.name = e.path().stem().string();
        c.record = ReadJson(e.path());
        if (c.record.value("record", "") != "AudioClip") continue;  // mixer, snapshots, templates
        fs::path recipe = audio / "recipes" / (c.name + ".json");
        c.recipe = fs::exists(recipe) ? ReadJson(recipe) : Json();
        c.format.length = c.record.value("length", 0.0);
        c.format.rate = c.record.value("frequency", 48000);
        c.format.channels = c.record.value("channels", 1);
        clips.push_back(c);
    }
    return clips;
}

Audio Built(const Clip& c) {
    return DecodeWav(ReadBytes(fs::path(SKARVEL_BINARY_DIR) / "content" / c.record.value("file", "")));
}

// Frequency of a clean tone from its upward zero crossings.
double ToneHz(const Audio& a, double from, double to) {
    long f0 = long(from * a.rate), f1 = long(to * a.rate), crossings = 0;
    for (long i = f0 + 1; i < f1; ++i)
        if (a.samples[size_t(i - 1)] < 0 && a.samples[size_t(i)] >= 0) ++crossings;
    return crossings / (to - from);
}

}  // namespace

TEST(Sounds, EveryClipRecordIsBuiltAsCleanWav) {
    auto clips = Clips();
    ASSERT_FALSE(clips.empty());
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.recipe.is_object()) << "no recipe";
        Audio a = Built(c);
        Stats s = Analyse(a);
        EXPECT_EQ(a.rate, c.format.rate);
        EXPECT_EQ(a.channels, c.format.channels);
        EXPECT_NEAR(s.seconds, c.format.length, 0.05);
        EXPECT_LE(s.peakDb, -1.0);
        EXPECT_GE(s.peakDb, -9.0) << "far too quiet";
        EXPECT_LT(std::abs(s.dc), 0.002);
        bool loop = c.recipe.value("loop", false);
        if (c.recipe.contains("music")) {
            EXPECT_TRUE(loop);
            EXPECT_GE(s.seconds, 30.0);
            EXPECT_EQ(a.channels, 2);
        }
        if (loop) {
            // Looping plays last then first: that step must look like any other step in the clip.
            EXPECT_LE(s.seamStep, std::max(4 * s.diffRms, 0.002));
            EXPECT_LE(s.seamStep, s.maxStep);
        } else {
            EXPECT_LT(s.first, 0.002);
            EXPECT_LT(s.last, 0.002);
        }
    }
}

TEST(Sounds, BuiltClipsAreWhatTheirRecipesRender) {
    // Same recipe, same bytes: the build is reproducible and the files are current.
    for (const Clip& c : Clips()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> built = ReadBytes(fs::path(SKARVEL_BINARY_DIR) / "content" / c.record.value("file", ""));
        EXPECT_TRUE(EncodeWav(Render(c.recipe, c.format)) == built);
    }
}

TEST(Sounds, SteadyLoopsKeepLevelAndColourAcrossTheSeam) {
    for (const Clip& c : Clips()) {
        if (!c.recipe.value("loop", false) || c.recipe.contains("music")) continue;
        SCOPED_TRACE(c.name);
        Audio a = Built(c);
        long n = long(a.Frames()), w = a.rate / 10;
        double lo = 1e9, hi = 0, clo = 1e9, chi = 0;
        for (int k = 1; k < 8; ++k) {
            long at = n * k / 8 - w / 2;
            double r = WindowRms(a, at, w), cen = WindowCentroid(a, at, w);
            lo = std::min(lo, r), hi = std::max(hi, r), clo = std::min(clo, cen), chi = std::max(chi, cen);
        }
        double seam = WindowRms(a, n - w / 2, w), seamCentroid = WindowCentroid(a, n - w / 2, w);
        EXPECT_GE(seam, lo * 0.89);  // within 1 dB of the range elsewhere
        EXPECT_LE(seam, hi * 1.12);
        EXPECT_GE(seamCentroid, clo * 0.9);
        EXPECT_LE(seamCentroid, chi * 1.1);
    }
}

TEST(Sounds, LoopCarriesRingingNotesAndRunningTonesOverTheSeam) {
    ClipFormat format{1.0, 44100, 1};
    // A note ringing past the end must be heard at the start; 440.3 Hz does not fit the loop
    // a whole number of times and is snapped so the running tone joins.
    Json recipe = Json::parse(R"({"loop": true, "highpass": 5, "layers": [
        {"wave": "sine", "freq": 440.3, "gain": 0.3},
        {"wave": "sine", "freq": 1000, "start": 0.9, "dur": 0.2, "env": {"attack": 0.01, "release": 0.05}}]})");
    Audio a = Render(recipe, format);
    Stats s = Analyse(a);
    EXPECT_LE(s.seamStep, 1.05 * s.maxStep);
    EXPECT_GT(WindowRms(a, 0, 4410), 2 * WindowRms(a, 22050, 4410));  // the tail landed at the start
    EXPECT_NEAR(WindowRms(a, 0, 4410), WindowRms(a, 39690, 4410), 0.05);

    // Filtered noise running through the loop crossfades without a dip in level.
    Json noise = Json::parse(R"({"loop": true, "layers": [{"wave": "noise", "filter": {"type": "lowpass", "freq": 800}}]})");
    Audio b = Render(noise, format);
    double mid = WindowRms(b, 22050 - 2205, 4410), seam = WindowRms(b, 44100 - 2205, 4410);
    EXPECT_NEAR(seam / mid, 1.0, 0.25);
}

TEST(Sounds, MusicLoopIsExactlyOnePassOfTheMusicPlayingForever) {
    // The loop must equal a middle pass of the same music rendered three times over: notes and
    // echoes ringing over the loop point are then where an endless playback would have them.
    auto recipe = [](bool loop, int bars) {
        Json r = Json::parse(R"({"reverb": {"mix": 0.4, "room": 0.8}, "music": {"bpm": 120, "chords": ["C", "G"],
            "parts": [{"play": "arp", "rhythm": "x.x.x.x.", "arp": [0, 1, 2], "human": 0,
                       "voice": [{"wave": "triangle", "ratio": 1, "env": {"attack": 0.005, "decay": 0.8, "sustain": 0, "release": 0.6}}]}]}})");
        r["loop"] = loop;
        r["music"]["bars"] = bars;
        return r;
    };
    Audio loop = Render(recipe(true, 2), ClipFormat{4.0, 44100, 1});
    Audio longer = Render(recipe(false, 6), ClipFormat{12.0, 44100, 1});
    const long n = long(loop.Frames());
    double scale = WindowRms(longer, n, n) / WindowRms(loop, 0, n), worst = 0, peak = 0;
    for (long i = 0; i < n; ++i) {
        worst = std::max(worst, double(std::abs(loop.samples[size_t(i)] * scale - longer.samples[size_t(n + i)])));
        peak = std::max(peak, double(std::abs(longer.samples[size_t(n + i)])));
    }
    EXPECT_LT(worst, 0.001 * peak);
}

TEST(Sounds, SequencerPlaysNotesAtTheirPitchAndTime) {
    ClipFormat format{4.0, 44100, 1};
    Json recipe = Json::parse(R"({"loop": true, "music": {"bpm": 60, "bars": 1,
        "parts": [{"play": "notes", "notes": "A4/1 -/1 A5/2", "gate": 1, "human": 0,
                   "voice": [{"wave": "sine", "ratio": 1, "env": {"attack": 0.01, "release": 0.01}}]}]}})");
    Audio a = Render(recipe, format);
    EXPECT_NEAR(ToneHz(a, 0.2, 0.8), 440, 5);
    EXPECT_LT(WindowRms(a, long(1.2 * 44100), 22050), 0.01);
    EXPECT_NEAR(ToneHz(a, 2.2, 3.5), 880, 5);

    Json chord = Json::parse(R"({"music": {"bpm": 60, "bars": 1, "chords": ["Am"],
        "parts": [{"play": "root", "rhythm": "x---", "octave": 3, "human": 0,
                   "voice": [{"wave": "sine", "ratio": 1}]}]}})");
    EXPECT_NEAR(ToneHz(Render(chord, format), 0.5, 3.0), 220, 3);
}

TEST(Sounds, RecipeMistakesAreReported) {
    ClipFormat format{1.0, 44100, 1};
    const char* bad[] = {
        R"({"layers": [{"wave": "square", "freq": 100}]})",
        R"({"layers": [{"wave": "saw"}]})",
        R"({"layers": [{"wave": "noise", "filter": {"type": "notch"}}]})",
        R"({"layers": [{"wave": "sine", "freq": "high"}]})",
        R"({"layers": []})",
        R"({"loop": true, "layers": [{"wave": "sine", "freq": 100, "freq_end": 200}]})",
        R"({"music": {"bpm": 120, "bars": 4, "parts": []}})",
        R"({"music": {"bpm": 240, "bars": 1, "chords": ["Hm"], "parts": [{"play": "chord", "voice": [{"ratio": 1}]}]}})",
        R"({"music": {"bpm": 240, "bars": 1, "parts": [{"play": "notes", "notes": "C/1", "voice": []}]}})",
        R"({"music": {"bpm": 240, "bars": 1, "parts": [{"play": "notes", "notes": "C4/0", "voice": []}]}})",
        R"({"music": {"bpm": 240, "bars": 1, "parts": [{"play": "hits", "rhythm": "", "voice": []}]}})",
        R"([1, 2])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Render(Json::parse(text), format), RecipeError);
    }
}

TEST(Sounds, WavRoundTripsAndRejectsWhatItCannotRead) {
    Audio a;
    a.channels = 2;
    a.samples = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 0.25f};
    std::vector<uint8_t> bytes = EncodeWav(a);
    Audio b = DecodeWav(bytes);
    ASSERT_EQ(b.channels, 2);
    ASSERT_EQ(b.samples.size(), a.samples.size());
    for (size_t i = 0; i < a.samples.size(); ++i) EXPECT_NEAR(b.samples[i], std::clamp(a.samples[i], -1.0f, 1.0f), 1e-4);

    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 3);
    std::vector<uint8_t> floatFormat = bytes;
    floatFormat[20] = 3;
    for (const auto& v : {truncated, floatFormat, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)})
        EXPECT_THROW(DecodeWav(v), std::runtime_error);
}
