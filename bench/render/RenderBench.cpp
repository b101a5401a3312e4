// Suite render: frames of the forest01 auto-pilot ride at 1280x720 on this machine's software
// renderer (Mesa llvmpipe through EGL, no display), split into the update (everything before the
// picture: input, fixed steps, updates, culling) and the drawing (until the GL has finished), with
// the draw calls per frame. The same frames are then run again without drawing, and the drawing
// cost is given as a ratio to that update cost, measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/GLDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 600;             // ten seconds of the ride at 60 frames a second
constexpr double kFrameSeconds = 1.0 / 60.0;

// Forwards to the device and times each frame's drawing, waiting for the GL to finish.
class TimedBackend final : public RenderBackend {
public:
    explicit TimedBackend(GLDevice& d) : device(d) {}
    GLDevice& device;
    double seconds = 0;
    int64_t drawCalls = 0;
    Clock::time_point start;
    void BeginFrame() override {
        start = Clock::now();
        device.BeginFrame();
    }
    void DrawCamera(Camera& c, const std::vector<Renderer*>& visible) override { device.DrawCamera(c, visible); }
    void EndFrame() override {
        device.EndFrame();
        device.Finish();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        drawCalls += RenderSystem::stats().drawCalls;
    }
    void OnReset() override { device.OnReset(); }
};

struct Run {
    double frameMs = 0;  // whole frames
    double drawMs = 0;   // the drawing part
    double drawCalls = 0;
};

Run Ride(TimedBackend* timed) {
    Engine::Reset();
    RideOptions o;
    o.level = "forest01";
    o.pilot = RidePilot::Kind::Auto;
    o.frameSeconds = kFrameSeconds;
    std::string error;
    if (!RideRunner::Begin(o, &error)) {
        std::fprintf(stderr, "bench render: %s\n", error.c_str());
        std::exit(1);
    }
    RenderSystem::SetBackend(timed);
    if (timed) {
        timed->seconds = 0;
        timed->drawCalls = 0;
    }
    auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) Engine::Frame(kFrameSeconds);
    Run r;
    r.frameMs = std::chrono::duration<double>(Clock::now() - t0).count() * 1000.0 / kFrames;
    if (timed) {
        r.drawMs = timed->seconds * 1000.0 / kFrames;
        r.drawCalls = double(timed->drawCalls) / kFrames;
    }
    return r;
}

GLDevice* g_device = nullptr;

void BM_Forest01Frames(benchmark::State& state) {
    TimedBackend timed(*g_device);
    for (auto _ : state) {
        Run r = Ride(&timed);
        state.counters["frame_ms"] = r.frameMs;
        state.counters["draw_ms"] = r.drawMs;
    }
    RenderSystem::SetBackend(g_device);
}
BENCHMARK(BM_Forest01Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

void Figures() {
    TimedBackend timed(*g_device);
    // Best of three: the figures should reflect the code, not a noisy neighbour.
    Run drawn{1e30, 1e30, 0};
    for (int i = 0; i < 3; ++i) {
        Run r = Ride(&timed);
        if (r.frameMs < drawn.frameMs) drawn = r;
    }
    Run bare{1e30, 0, 0};
    for (int i = 0; i < 3; ++i) {
        Run r = Ride(nullptr);
        if (r.frameMs < bare.frameMs) bare = r;
    }
    RenderSystem::SetBackend(g_device);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("renderer %s, LP_NUM_THREADS=%s\n", g_device->description().c_str(), threads ? threads : "(default)");
    std::printf("figure render.update_ms %.3f ms\n", drawn.frameMs - drawn.drawMs);
    std::printf("figure render.draw_ms %.3f ms\n", drawn.drawMs);
    std::printf("figure render.draw_calls %.1f\n", drawn.drawCalls);
    std::printf("figure render.draw_to_update_ratio %.2f x\n", drawn.drawMs / std::max(1e-9, bare.frameMs));
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("skarvel-bench-render-" + std::to_string(::getpid()));
    skarvel::Folders::SetData((dir / "data").string());
    skarvel::Folders::SetCache((dir / "cache").string());
    skarvel::Folders::SetConfig((dir / "config").string());
    skarvel::Preferences::Reload();
    skarvel::Log::SetConsole(false);
    skarvel::Screen::SetSize(1280, 720);
    std::string why;
    auto device = skarvel::GLDevice::CreateHeadless(&why);
    if (!device) {
        std::fprintf(stderr, "bench render: no headless GL: %s\n", why.c_str());
        return 1;
    }
    skarvel::g_device = device.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    skarvel::Figures();
    skarvel::Engine::Reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
