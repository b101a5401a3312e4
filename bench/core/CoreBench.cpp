// Suite core: per-object cost of the Update dispatch and the cost of instantiating a template.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace skarvel {

struct BenchMover : Component {
    float speed = 1;
    Ref<Transform> target;
    template <class V> void Fields(V& v) {
        v("speed", speed);
        v("target", target);
    }
    void Update() override { speed += Time::deltaTime(); }
};
SKARVEL_COMPONENT(BenchMover)

namespace {

using Clock = std::chrono::steady_clock;

void MakeObjects(int n) {
    Engine::Reset();
    for (int i = 0; i < n; ++i) Object::Create("o")->AddComponent<BenchMover>();
    Engine::Frame(1.0 / 60);  // Start everything
}

Object* MakeTemplate(int objects) {
    Object* root = Object::CreateTemplate("root");
    Transform* parent = &root->transform();
    for (int i = 1; i < objects; ++i) {
        Object* o = Object::Create("part", i % 5 == 0 ? &root->transform() : parent);
        auto* m = o->AddComponent<BenchMover>();
        m->target = &root->transform();
        parent = &o->transform();
    }
    return root;
}

void BM_UpdateDispatch(benchmark::State& state) {
    MakeObjects(int(state.range(0)));
    for (auto _ : state) Engine::Frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateDispatch)->Arg(10000);

void BM_Instantiate50(benchmark::State& state) {
    Engine::Reset();
    Object* t = MakeTemplate(50);
    for (auto _ : state) {
        Object* o = Instantiate(t);
        state.PauseTiming();
        DestroyImmediate(o);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Instantiate50);

// Best of several runs: the figure should reflect the code, not a noisy neighbour.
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
    const int n = 10000, frames = 200;
    // The frame's fixed overhead (no objects) is subtracted, leaving the dispatch cost.
    MakeObjects(0);
    double empty = BestSeconds(5, [&] { Engine::RunFrames(frames, 1.0 / 60); });
    MakeObjects(n);
    double full = BestSeconds(5, [&] { Engine::RunFrames(frames, 1.0 / 60); });
    // A frame at 1/60 s runs about 0.83 fixed steps, which dispatch FixedUpdate too.
    std::printf("figure core.update_ns_per_object %.2f ns\n", (full - empty) / frames / n * 1e9);

    Engine::Reset();
    Object* t = MakeTemplate(50);
    const int copies = 200;
    double inst = BestSeconds(5, [&] {
        std::vector<Object*> made;
        for (int i = 0; i < copies; ++i) made.push_back(Instantiate(t));
        for (Object* o : made) DestroyImmediate(o);
    });
    // Includes destroying the copies, which a game pays for as well.
    std::printf("figure core.instantiate_us %.2f us\n", inst / copies * 1e6);
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    skarvel::Figures();
    return 0;
}
