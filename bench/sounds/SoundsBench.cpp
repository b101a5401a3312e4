// Suite sounds: time to render each clip recipe in content/Audio (the build renders them all).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "tools/sounds/Synth.h"

namespace fs = std::filesystem;
using namespace skarvel::sounds;

int main(int argc, char** argv) {
    fs::path audio = fs::path(SKARVEL_SOURCE_DIR) / "content/Audio";
    for (const auto& e : fs::directory_iterator(audio)) {
        // A record and its recipe share a file name in two directories; a record with no recipe is
        // passed over here, before either is parsed.
        fs::path recipePath = audio / "recipes" / e.path().filename();
        if (e.path().extension() != ".json" || !fs::exists(recipePath)) continue;
        std::ifstream r(e.path()), p(recipePath);
        nlohmann::json record = nlohmann::json::parse(r), recipe = nlohmann::json::parse(p);
        ClipFormat format{record.value("length", 1.0), record.value("frequency", 48000), record.value("channels", 1)};
        // The lambda copies the parsed recipe and format, because the benchmarks only run after
        // this loop has ended and its locals are gone. Parsing stays outside the timed part, which
        // covers rendering and WAV encoding.
        benchmark::RegisterBenchmark(("Render/" + e.path().stem().string()).c_str(), [=](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(EncodeWav(Render(recipe, format)));
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
