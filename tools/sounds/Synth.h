#pragma once
// A small synthesiser that renders the game's sounds and music from JSON recipes, plus the WAV
// encoding and the measurements the build checks them with. Rendering is deterministic: every
// random value comes from the recipe's seed.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace skarvel::sounds {

struct Audio {
    int rate = 44100;
    int channels = 1;
    std::vector<float> samples;  // interleaved, full scale = 1
    size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// What the clip's record asks for.
struct ClipFormat {
    double length = 1.0;  // seconds
    int rate = 44100;
    int channels = 1;
};

// Thrown for a recipe that cannot be rendered; the message names the offending key.
struct RecipeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Audio Render(const nlohmann::json& recipe, const ClipFormat& format);

// 16-bit PCM WAV.
std::vector<uint8_t> EncodeWav(const Audio& audio);
// Reads 16-bit PCM WAV; throws std::runtime_error for anything else.
Audio DecodeWav(const std::vector<uint8_t>& bytes);

struct Stats {
    double seconds = 0;
    double peakDb = -200;     // dBFS of the largest sample
    double rmsDb = -200;      // dBFS
    double dc = 0;            // mean sample value (largest over the channels)
    double centroidHz = 0;    // spectral centroid of the whole clip
    double first = 0, last = 0;  // largest |sample| of the first and last frame
    double seamStep = 0;      // largest |first - last| over the channels: the jump when looped
    double diffRms = 0;       // RMS of the sample-to-sample step, for judging the seam
    double maxStep = 0;       // largest sample-to-sample step inside the clip
};
Stats Analyse(const Audio& audio);
// RMS (linear) and spectral centroid of `frames` frames starting at `from` (wrapping around).
double WindowRms(const Audio& audio, long from, long frames);
double WindowCentroid(const Audio& audio, long from, long frames);

}  // namespace skarvel::sounds
