// Suite ui: steady-state per-frame cost of a menu screen (layout, raycasts, selectable tints),
// idle and with the mouse moving over it, and heap allocations per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"

// Counts every heap allocation of the process (the replacement is global).
// g++ takes malloc behind a replaced operator new for a mismatch; it is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocs{0};
}
void* operator new(size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;

RectTransform* Box(Object* parent, const char* name, Vector2 size) {
    Object* o = Object::Create(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    return rt;
}

// A scroll list of `rows` buttons with labels beside a 6x5 grid of toggles.
void BuildMenu(int rows) {
    Engine::Reset();
    Screen::SetSize(1920, 1080);
    Object* canvas = Object::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>();
    canvas->AddComponent<GraphicRaycaster>();
    Object::Create("EventSystem")->AddComponent<EventSystem>();

    auto* view = Box(canvas, "list", {800, 900});
    view->object()->AddComponent<Graphic>();
    auto* scroll = view->object()->AddComponent<ScrollRect>();
    auto* content = Box(view->object(), "content", {0, 0});
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->object()->AddComponent<VerticalLayoutGroup>()->spacing = 8;
    content->object()->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    scroll->content = content;
    for (int i = 0; i < rows; ++i) {
        auto* row = Box(content->object(), "row", {0, 0});
        row->object()->AddComponent<Graphic>();
        row->object()->AddComponent<Button>();
        row->object()->AddComponent<LayoutElement>()->preferredHeight = 90;
        Box(row->object(), "label", {300, 60})->object()->AddComponent<Graphic>()->raycastTarget = false;
    }
    auto* grid = Box(canvas, "grid", {700, 600});
    grid->SetAnchoredPosition({550, 0});
    grid->object()->AddComponent<GridLayoutGroup>();
    for (int i = 0; i < 30; ++i) {
        auto* cell = Box(grid->object(), "toggle", {1, 1});
        cell->object()->AddComponent<Graphic>();
        cell->object()->AddComponent<Toggle>();
    }
    Engine::RunFrames(3, 1.0 / 60);
}

void EmptyScene() {
    Engine::Reset();
    Engine::RunFrames(3, 1.0 / 60);
}

// The mouse sweeps across the list and the grid.
void Frames(int n, bool moveMouse) {
    for (int i = 0; i < n; ++i) {
        if (moveMouse) Input::InjectMouseMove({float(300 + (i * 37) % 1400), float(200 + (i * 53) % 700)});
        Engine::Frame(1.0 / 60);
    }
}

void BM_MenuIdle(benchmark::State& state) {
    BuildMenu(int(state.range(0)));
    for (auto _ : state) Engine::Frame(1.0 / 60);
}
BENCHMARK(BM_MenuIdle)->Arg(100);

void BM_MenuHover(benchmark::State& state) {
    BuildMenu(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        Input::InjectMouseMove({float(300 + (i * 37) % 1400), float(200 + (i * 53) % 700)});
        ++i;
        Engine::Frame(1.0 / 60);
    }
}
BENCHMARK(BM_MenuHover)->Arg(100);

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
    const int frames = 300;
    EmptyScene();
    double empty = BestSeconds(5, [] { Frames(300, true); });
    BuildMenu(100);
    double idle = BestSeconds(5, [] { Frames(300, false); });
    double hover = BestSeconds(5, [] { Frames(300, true); });
    // The engine's own empty frame is subtracted, leaving what the screen costs.
    std::printf("figure ui.idle_frame_us %.2f us\n", (idle - empty) / frames * 1e6);
    std::printf("figure ui.hover_frame_us %.2f us\n", (hover - empty) / frames * 1e6);

    EmptyScene();
    Frames(60, true);
    long a0 = g_allocs.load();
    Frames(frames, true);
    long baseAllocs = g_allocs.load() - a0;
    BuildMenu(100);
    Frames(60, true);  // every hover path seen once
    a0 = g_allocs.load();
    Frames(frames, true);
    long menuAllocs = g_allocs.load() - a0;
    std::printf("figure ui.allocs_per_frame %.2f allocs\n", double(menuAllocs - baseAllocs) / frames);
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    skarvel::Figures();
    return 0;
}
