// Suite ride: the forest01 auto-pilot ride headless, as game seconds per wall-clock second, and
// one fixed step's cost split into the game's own logic and the physics step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the physics system in the frame and times each of its steps.
class TimedPhysics final : public EngineSystem {
public:
    double seconds = 0;
    int64_t steps = 0;
    void FixedStep(float dt) override {
        auto t0 = Clock::now();
        detail::PhysicsWorld::Get().FixedStep(dt);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++steps;
    }
    void OnReset() override { detail::PhysicsWorld::Get().OnReset(); }
};

struct RideRun {
    double wallSeconds = 0;
    double gameSeconds = 0;
    int64_t steps = 0;
    double physicsSeconds = 0;
    std::string reason;
};

RideOptions Forest01() {
    RideOptions o;
    o.level = "forest01";
    o.pilot = RidePilot::Kind::Auto;
    return o;
}

RideRun RunOnce(TimedPhysics* timer) {
    Engine::Reset();
    // Every run rides the same folders: keep the previous run's stored ghost out of the figure.
    LevelManager::ghostChoice().disabled = true;
    if (timer) *timer = TimedPhysics{};
    std::string error;
    RideOptions o = Forest01();
    LevelManager* m = RideRunner::Begin(o, &error);
    if (!m) {
        std::fprintf(stderr, "bench ride: %s\n", error.c_str());
        std::exit(1);
    }
    const int64_t stepsBefore = Engine::fixedStepCount();
    auto t0 = Clock::now();
    RideResult r = RideRunner::Finish(m, o);
    RideRun run;
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.steps = r.fixedSteps - stepsBefore;
    run.gameSeconds = double(run.steps) * Time::fixedDeltaTime();
    run.reason = r.reason;
    if (timer) run.physicsSeconds = timer->seconds;
    return run;
}

void BM_Forest01AutoRide(benchmark::State& state) {
    for (auto _ : state) {
        RideRun r = RunOnce(nullptr);
        state.counters["game_s"] = r.gameSeconds;
    }
}
BENCHMARK(BM_Forest01AutoRide)->Unit(benchmark::kMillisecond)->Iterations(3);

void Figures() {
    // Best of several rides: the figure should reflect the code, not a noisy neighbour.
    RideRun best;
    best.wallSeconds = 1e30;
    for (int i = 0; i < 5; ++i) {
        RideRun r = RunOnce(nullptr);
        if (r.wallSeconds < best.wallSeconds) best = r;
    }
    if (best.reason != "finish") std::fprintf(stderr, "bench ride: the ride ended with '%s'\n", best.reason.c_str());

    // The same ride with the physics step timed on its own.
    TimedPhysics timer;
    Engine::RemoveSystem(&detail::PhysicsWorld::Get());
    Engine::AddSystem(&timer);
    RideRun split;
    split.wallSeconds = 1e30;
    for (int i = 0; i < 5; ++i) {
        RideRun r = RunOnce(&timer);
        if (r.wallSeconds < split.wallSeconds) split = r;
    }
    Engine::RemoveSystem(&timer);
    Engine::AddSystem(&detail::PhysicsWorld::Get());

    const double stepUs = best.wallSeconds / double(std::max<int64_t>(1, best.steps)) * 1e6;
    const double physicsShare = split.physicsSeconds / split.wallSeconds;
    const double splitStepUs = split.wallSeconds / double(std::max<int64_t>(1, split.steps)) * 1e6;
    std::printf("figure ride.realtime_factor %.0f x\n", best.gameSeconds / best.wallSeconds);
    std::printf("figure ride.step_us %.2f us\n", stepUs);
    std::printf("figure ride.game_step_us %.2f us\n", splitStepUs * (1 - physicsShare));
    std::printf("figure ride.physics_step_us %.2f us\n", splitStepUs * physicsShare);
    std::printf("figure ride.physics_share %.2f\n", physicsShare);
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    // A throwaway profile, and quiet logs: the figures are the output.
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("skarvel-bench-ride-" + std::to_string(::getpid()));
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
