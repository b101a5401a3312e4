// Suite animation: per-animator cost of a frame, and allocations per frame once running.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/Animator.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"

// The counting operator new below pairs malloc with free; g++ can't see that through the
// replacement and warns about every inlined delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace skarvel {

struct BenchFade : Component {
    float alpha = 1;
    int pulses = 0;
    template <class V> void Fields(V& v) { v("alpha", alpha); }
    void Pulse() { ++pulses; }
};
SKARVEL_COMPONENT(BenchFade)
SKARVEL_ANIMATION_EVENT(BenchFade, Pulse)

namespace {

using Clock = std::chrono::steady_clock;

AnimatorController* MakeController() {
    auto clip = std::make_unique<AnimationClip>();
    clip->length = 1;
    clip->loop = true;
    auto curve = [](const char* type, const char* prop, const char* mode) {
        AnimationCurve c{"", type, prop, {}};
        for (int i = 0; i <= 4; ++i) c.keys.push_back({i * 0.25f, float(i % 2), 0, 0, mode});
        return c;
    };
    clip->curves = {curve("Transform", "localPosition.x", "linear"), curve("Transform", "localPosition.y", "auto"),
                    curve("Transform", "localScale.x", "smooth"), curve("BenchFade", "alpha", "linear")};
    clip->events = {{0.5f, "Pulse", 0, 0, {}}};
    AnimationClip* c = clip.get();
    Resources::Add("Bench/clip", std::move(clip));
    auto ctrl = std::make_unique<AnimatorController>();
    ctrl->parameters = {{"Go", "bool", 0}};
    ctrl->states = {{"a", Ref<AnimationClip>(c), 1, "", ""}, {"b", Ref<AnimationClip>(c), 1, "", ""}};
    AnimatorTransition t;
    t.from = "a";
    t.to = "b";
    t.conditions = {{"Go", "if", 0}};
    ctrl->transitions = {t};
    AnimatorController* raw = ctrl.get();
    Resources::Add("Bench/controller", std::move(ctrl));
    return raw;
}

void MakeAnimators(int n) {
    Engine::Reset();
    AnimatorController* c = n ? MakeController() : nullptr;
    for (int i = 0; i < n; ++i) {
        Object* o = Object::Create("o");
        o->AddComponent<BenchFade>();
        o->AddComponent<Animator>()->SetController(c);
    }
    Engine::RunFrames(2, 1.0 / 60);
}

void BM_AnimatorFrame(benchmark::State& state) {
    MakeAnimators(int(state.range(0)));
    for (auto _ : state) Engine::Frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorFrame)->Arg(1000);

template <class F> double BestSeconds(int reps, F&& f) {
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void Figures() {
    const int n = 1000, frames = 300;
    MakeAnimators(0);
    double empty = BestSeconds(5, [&] { Engine::RunFrames(frames, 1.0 / 60); });
    long before0 = allocations.load();
    Engine::RunFrames(frames, 1.0 / 60);
    long emptyAllocs = allocations.load() - before0;
    MakeAnimators(n);
    double full = BestSeconds(5, [&] { Engine::RunFrames(frames, 1.0 / 60); });
    long before = allocations.load();
    Engine::RunFrames(frames, 1.0 / 60);  // five loops: every animator fires its event five times
    long allocs = allocations.load() - before - emptyAllocs;
    std::printf("figure animation.update_ns_per_animator %.2f ns (4 curves, 1 event per second)\n",
                (full - empty) / frames / n * 1e9);
    std::printf("figure animation.allocations_per_frame %.2f\n", double(allocs) / frames);
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    skarvel::Figures();
    return 0;
}
