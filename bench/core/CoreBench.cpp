// Suite core: per-object cost of the Update dispatch and the cost of instantiating a template.
// - sim_start_ms: from starting `skarvel-sim ride --level forest01 --pilot auto` (no server; the
//   folders of an earlier ride: its profile, settings and ghost) to the end of the ride's first
//   frame, which the program reports on a pipe. The loader's work (which shared libraries load)
//   was most of it. Best of several starts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

extern char** environ;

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

#ifdef SKARVEL_SIM_EXE
// One start of the simulator in `root`: milliseconds to its first ride frame, or -1.
double SimStartMs(const std::filesystem::path& root) {
    int marker[2];
    if (pipe(marker) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The read end first: it may be the very descriptor the write end goes to.
    posix_spawn_file_actions_addclose(&actions, marker[0]);
    posix_spawn_file_actions_adddup2(&actions, marker[1], 3);
    const std::string data = (root / "data").string(), cache = (root / "cache").string(),
                      config = (root / "config").string();
    // The ride is given up after a game second: only its start counts.
    std::vector<std::string> args = {SKARVEL_SIM_EXE, "ride",         "--level",      "forest01", "--pilot",
                                     "auto",          "--max-seconds", "1",           "--data-dir", data,
                                     "--cache-dir",   cache,           "--config-dir", config};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SKARVEL_SIM_FIRST_FRAME_FD=3"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SKARVEL_SIM_FIRST_FRAME_FD=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto started = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, SKARVEL_SIM_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(marker[1]);
    if (spawned != 0) {
        close(marker[0]);
        return -1;
    }
    char byte = 0;
    const ssize_t got = read(marker[0], &byte, 1);
    const auto firstFrame = Clock::now();
    close(marker[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(firstFrame - started).count();
}

void SimStartFigure() {
    const auto root = std::filesystem::temp_directory_path() / ("skarvel-bench-core-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    // The first start makes the profile and the ghost (and waits for the disk to keep them); the
    // ones timed find them, as a bot's rides in its own folder do.
    double best = 1e30;
    for (int run = 0; run <= 20; ++run) {
        const double ms = SimStartMs(root);
        if (ms < 0) {
            std::fprintf(stderr, "bench-core: %s did not ride forest01\n", SKARVEL_SIM_EXE);
            best = -1;
            break;
        }
        if (run > 0) best = std::min(best, ms);
    }
    std::filesystem::remove_all(root);
    if (best >= 0) std::printf("figure core.sim_start_ms %.2f ms\n", best);
}
#endif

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
#ifdef SKARVEL_SIM_EXE
    SimStartFigure();
#endif
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    skarvel::Figures();
    return 0;
}
