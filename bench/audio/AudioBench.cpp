// Suite audio: the processor share of mixing a ride's sounds. The forest01 auto-pilot ride is
// captured on its virtual clock (48 kHz stereo) with every source it plays: the two engine loops,
// coins, fuel cans, the crash, the level theme and the menu music fading out. The figure is the
// time spent turning the sources into samples over the seconds of sound that came out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/audio/AudioEngine.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "game/audio/AudioManager.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

namespace skarvel {
namespace {

constexpr int Rate = 48000;

// Clips the content has not built yet get a tone of their length, so the mix has real work.
void EnsureClip(const char* path, double hz, double seconds) {
    AudioClip* clip = Resources::Load<AudioClip>(path);
    if (!clip || clip->Load()) return;
    std::vector<float> tone(size_t(seconds * Rate));
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.4f * float(std::sin(2 * M_PI * hz * double(i) / Rate));
    clip->SetSamples(tone, 1, Rate);
}

struct Mix {
    double mixSeconds = 0, soundSeconds = 0, wallSeconds = 0;
};

Mix CaptureRide() {
    Engine::Reset();
    LevelManager::ghostChoice().disabled = true;
    AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));
    for (auto [path, hz, seconds] : {std::tuple{"Audio/engine_idle", 90.0, 1.0}, {"Audio/engine_high", 140.0, 1.0},
                                     {"Audio/coin", 2000.0, 0.3}, {"Audio/fuel_can", 800.0, 0.5},
                                     {"Audio/head_smash", 120.0, 0.6}, {"Audio/theme_forest", 330.0, 8.0},
                                     {"Audio/theme_menu", 262.0, 8.0}, {"Audio/click", 1500.0, 0.05}})
        EnsureClip(path, hz, seconds);
    if (!AudioEngine::StartCapture(Rate)) {
        std::fprintf(stderr, "bench audio: no capture device\n");
        std::exit(1);
    }
    RideOptions o;
    o.level = "forest01";
    o.pilot = RidePilot::Kind::Auto;
    std::string error;
    LevelManager* m = RideRunner::Begin(o, &error);
    if (!m) {
        std::fprintf(stderr, "bench audio: %s\n", error.c_str());
        std::exit(1);
    }
    const auto t0 = std::chrono::steady_clock::now();
    RideRunner::Finish(m, o);
    Mix mix;
    mix.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    mix.mixSeconds = AudioEngine::mixSeconds();
    mix.soundSeconds = AudioEngine::capturedSeconds();
    AudioEngine::Close();
    AudioManager::SetTemplate(nullptr);
    return mix;
}

void BM_CaptureForest01Ride(benchmark::State& state) {
    for (auto _ : state) {
        Mix m = CaptureRide();
        state.counters["sound_s"] = m.soundSeconds;
        state.counters["mix_ms"] = m.mixSeconds * 1e3;
    }
}
BENCHMARK(BM_CaptureForest01Ride)->Unit(benchmark::kMillisecond)->Iterations(3);

void Figures() {
    Mix best;
    best.mixSeconds = 1e30;
    for (int i = 0; i < 5; ++i) {
        Mix m = CaptureRide();
        if (m.mixSeconds < best.mixSeconds) best = m;
    }
    std::printf("figure audio.sound_seconds %.1f s\n", best.soundSeconds);
    std::printf("figure audio.clip_memory_kb %.0f KiB\n", double(AudioClip::totalMemoryBytes()) / 1024.0);
    std::printf("figure audio.mix_cpu_percent %.3f %%\n", 100.0 * best.mixSeconds / std::max(1e-9, best.soundSeconds));
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    // A throwaway profile, and quiet logs: the figures are the output.
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("skarvel-bench-audio-" + std::to_string(::getpid()));
    skarvel::Folders::SetData((dir / "data").string());
    skarvel::Folders::SetCache((dir / "cache").string());
    skarvel::Folders::SetConfig((dir / "config").string());
    skarvel::Preferences::Reload();
    skarvel::Log::SetConsole(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    skarvel::Figures();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
