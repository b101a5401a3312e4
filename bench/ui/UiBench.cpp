// Suite ui: steady-state per-frame cost of a menu screen (layout, raycasts, selectable tints),
// idle and with the mouse moving over it, and heap allocations per frame; and a ride HUD drawn at
// 1280x720 on the headless GL device (draw time, draw calls, update time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/content/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/GLDevice.h"
#include "engine/render/OverlayList.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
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
    // Relaxed order is enough: only the total matters, and no other data is published through the
    // counter.
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so it has to go back through free. Frees
// leave the counter alone: it is a running total of allocations, not of live blocks.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;

// Adds a child with a RectTransform under the parent. Callers reach the new object through the
// returned transform to add graphics, buttons and layout parts.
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
    // The content is anchored across the top edge of the view with its pivot on that edge, so
    // extra rows extend it downwards. With 100 rows of 90 and gaps of 8 it needs 100 * 90 + 99 * 8
    // = 9792 units against a view of 900, so most rows lie outside the view.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->object()->AddComponent<VerticalLayoutGroup>()->spacing = 8;
    content->object()->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    scroll->content = content;
    for (int i = 0; i < rows; ++i) {
        auto* row = Box(content->object(), "row", {0, 0});
        row->object()->AddComponent<Graphic>();
        row->object()->AddComponent<Button>();
        // The row's own size delta is zero; this preferred height is what the layout group and the
        // size fitter work from.
        row->object()->AddComponent<LayoutElement>()->preferredHeight = 90;
        // The label is no raycast target, so a pointer over it hits the row's graphic, which
        // belongs to the button.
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
    // The first frames carry the initial layout of the whole screen. Running them here keeps that
    // one-time cost out of the steady-state timings.
    Engine::RunFrames(3, 1.0 / 60);
}

// The baseline for Figures: the same three warm-up frames with no objects built, so that
// subtracting it leaves the cost of the menu.
void EmptyScene() {
    Engine::Reset();
    Engine::RunFrames(3, 1.0 / 60);
}

// The mouse sweeps across the list and the grid.
void Frames(int n, bool moveMouse) {
    for (int i = 0; i < n; ++i) {
        // The two strides wrap at different lengths, which scatters the pointer while x stays in
        // 300..1699 and y in 200..899, inside the 1920x1080 screen. At i = 40, x is 300 + 1480 %
        // 1400 = 380. The path depends only on i, so each call repeats the same positions and runs
        // can be compared.
        if (moveMouse) Input::InjectMouseMove({float(300 + (i * 37) % 1400), float(200 + (i * 53) % 700)});
        Engine::Frame(1.0 / 60);
    }
}

void BM_MenuIdle(benchmark::State& state) {
    // Building the menu comes before the state loop and is therefore not timed. The argument is
    // the row count, 100 as registered below.
    BuildMenu(int(state.range(0)));
    for (auto _ : state) Engine::Frame(1.0 / 60);
}
BENCHMARK(BM_MenuIdle)->Arg(100);

void BM_MenuHover(benchmark::State& state) {
    BuildMenu(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // The same path as in Frames, but with a counter that carries on through all iterations of
        // one run.
        Input::InjectMouseMove({float(300 + (i * 37) % 1400), float(200 + (i * 53) % 700)});
        ++i;
        Engine::Frame(1.0 / 60);
    }
}
BENCHMARK(BM_MenuHover)->Arg(100);

// Returns the shortest of several runs of f, since interference from other processes can only add
// time. The result covers a whole run, so callers divide by the number of frames f executes.
template <class F> double BestSeconds(int reps, F&& f) {
    double best = 1e30;
    for (int r = 0; r < reps; ++r) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// ---- the ride HUD ----

Sprite* UiSprite(const char* name) { return Resources::Load<Sprite>(std::string("Sprites/UI/") + name); }

// Uses one point for both anchors and the pivot, so pos is the offset of the element's own corner
// from the same corner of the parent. With the top right anchor {1, 1}, a pos of {-24, -24} leaves
// a margin of 24 on both edges.
RectTransform* Placed(Object* parent, const char* name, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* rt = Box(parent, name, size);
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot(anchor);
    rt->SetAnchoredPosition(pos);
    return rt;
}
UiImage* HudImage(Object* parent, const char* sprite, Vector2 anchor, Vector2 pos, Vector2 size,
                  ImageType type = ImageType::Simple) {
    auto* img = Placed(parent, sprite, anchor, pos, size)->object()->AddComponent<UiImage>();
    img->SetSprite(UiSprite(sprite));
    img->type = type;
    // HUD graphics ignore the pointer by default; BuildHud turns this back on for the pause
    // button.
    img->raycastTarget = false;
    return img;
}
Text* HudText(Object* parent, const char* text, Vector2 anchor, Vector2 pos, Vector2 size, int fontSize) {
    auto* t = Placed(parent, "text", anchor, pos, size)->object()->AddComponent<Text>();
    t->fontSize = fontSize;
    t->alignment = TextAnchor::MiddleCenter;
    t->raycastTarget = false;
    t->SetText(text);
    return t;
}

struct Hud {
    Text* distance = nullptr;
    Text* time = nullptr;
    UiImage* fuel = nullptr;
};
// Borrowed pointers to the parts that HudFrame changes. They are valid only for the scene that
// BuildHud made last, and all null when that scene has no HUD.
Hud g_hud;

// A world camera behind, and over it (when `withHud`) a HUD of 44 graphics, 10 of them texts: counters
// with icons on label panels, a fuel gauge of segments, a progress track with markers, pedals and a
// pause button. Counters change every frame, as in a ride.
void BuildHud(bool withHud) {
    Engine::Reset();
    Screen::SetSize(1280, 720);
    Object* camObj = Object::Create("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    camObj->transform().SetPosition({0, 0, -10});
    Object::Create("EventSystem")->AddComponent<EventSystem>();
    // The old pointers belong to the scene that was just reset. Clearing them also makes HudFrame
    // skip the counters when no HUD is built.
    g_hud = Hud{};
    if (withHud) {
        Object* canvas = Object::Create("HUD");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>();
        canvas->AddComponent<GraphicRaycaster>();
        const Vector2 tl{0, 1}, tr{1, 1}, bl{0, 0}, br{1, 0}, top{0.5f, 1};
        const char* icons[] = {"hud_icon_distance", "hud_icon_time", "hud_icon_distance", "hud_icon_time"};
        // The counters sit in a row laid out by a group, so their texts changing relayouts it.
        auto* row = Placed(canvas, "counters", tl, {24, -24}, {1200, 96});
        // The group places the panels, so the zero positions passed for them below are only
        // placeholders. Four panels of 280 with three gaps of 20 take 1180 of the row's 1200
        // units, so they fit at their preferred width.
        auto* group = row->object()->AddComponent<HorizontalLayoutGroup>();
        group->spacing = 20;
        group->childForceExpandWidth = false;
        Text* counters[4];
        for (int i = 0; i < 4; ++i) {
            auto* panel = HudImage(row->object(), "hud_label_bg", tl, {0, 0}, {280, 96}, ImageType::Sliced);
            auto* el = panel->object()->AddComponent<LayoutElement>();
            el->minWidth = 200;
            el->preferredWidth = 280;
            HudImage(panel->object(), icons[i], {0, 0.5f}, {12, 0}, {72, 72});
            counters[i] = HudText(panel->object(), "0", {0, 0.5f}, {90, 0}, {180, 84}, 44);
        }
        // Only the first two counters and the fuel dial change during the frames; the other two
        // panels keep their "0".
        g_hud.distance = counters[0];
        g_hud.time = counters[1];
        HudImage(canvas, "hud_avatar_bg", tr, {-24, -24}, {140, 140});
        HudImage(canvas, "hud_avatar_default", tr, {-34, -34}, {120, 120});
        HudImage(canvas, "hud_avatar_frame", tr, {-24, -24}, {140, 140});
        HudText(canvas, "Player", tr, {-24, -170}, {140, 40}, 28);
        HudImage(canvas, "hud_fuel_bar_frame", bl, {24, 160}, {420, 70}, ImageType::Sliced);
        // Segments start at x = 40, 80 and so on up to 400, each 34 wide with a gap of 6. The last
        // one ends at 434, inside the frame, which spans 24 to 444.
        for (int i = 0; i < 10; ++i) HudImage(canvas, "hud_fuel_segment", bl, {40 + float(i) * 40, 172}, {34, 46});
        // The filled type goes with the fill amount that HudFrame sets on this image.
        g_hud.fuel = HudImage(canvas, "hud_fuel_dial", bl, {460, 150}, {90, 90}, ImageType::Filled);
        HudImage(canvas, "hud_fuel_needle", bl, {495, 160}, {20, 70});
        HudText(canvas, "FUEL", bl, {24, 236}, {200, 40}, 30);
        HudImage(canvas, "hud_progress_track", top, {0, -140}, {900, 36}, ImageType::Sliced);
        HudImage(canvas, "hud_progress_fill", top, {0, -140}, {900, 36}, ImageType::Sliced);
        for (const char* m : {"hud_marker_goal", "hud_marker_best", "hud_marker_ghost", "hud_marker_player"})
            HudImage(canvas, m, top, {-300 + float(m[10]) * 3, -120}, {40, 56});
        HudText(canvas, "Best 1234 m", top, {0, -190}, {400, 40}, 30);
        HudImage(canvas, "hud_pedal_brake", bl, {24, 24}, {160, 120});
        HudImage(canvas, "hud_pedal_gas", br, {-24, 24}, {160, 120});
        HudImage(canvas, "hud_pause_button", top, {0, -24}, {96, 96})->raycastTarget = true;
        HudText(canvas, "Forest 1", top, {0, -230}, {400, 40}, 28);
    }
    Engine::RunFrames(3, 1.0 / 60);
}

// Runs on across scenes and is not reset by BuildHud, so successive measurements continue the
// mouse path and counter values.
int g_tick = 0;
// Runs one frame of a simulated ride. The pointer and texts are changed before Engine::Frame, so
// that frame has to deal with them. At tick 130 the counters read "43 m" and "2.10", and the dial
// is filled to 0.30.
void HudFrame(GLDevice* device = nullptr) {
    ++g_tick;
    Input::InjectMouseMove({float(200 + (g_tick * 37) % 900), float(100 + (g_tick * 53) % 500)});
    if (g_hud.distance) {
        g_hud.distance->SetText(std::to_string(g_tick / 3) + " m");
        g_hud.time->SetText(std::to_string(g_tick / 60) + "." + std::to_string(g_tick % 60));
        g_hud.fuel->SetFillAmount(float(g_tick % 100) / 100.0f);
    }
    Engine::Frame(1.0 / 60);
    if (device) device->Finish();
}

// Times what the UI adds to a frame: collecting its quads, and the GL work of drawing them (the
// device is finished before and after, so the world's drawing is not counted).
struct TimedOverlay : RenderOverlay {
    // The wrapped overlay, not owned. It has to be set before the first frame, since the calls are
    // forwarded without a null check.
    RenderOverlay* inner = nullptr;
    // Adds up over all calls until the caller sets it back to zero.
    double seconds = 0;
    void Prepare() override { inner->Prepare(); }
    void Collect(const Camera* camera, OverlayList& out) override {
        auto t0 = Clock::now();
        inner->Collect(camera, out);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
};
// Forwards every call to the real device and times only the overlay. The device is held by
// reference and must outlive this object.
struct TimedBackend : RenderBackend {
    GLDevice& device;
    double seconds = 0;
    explicit TimedBackend(GLDevice& d) : device(d) {}
    void BeginFrame() override { device.BeginFrame(); }
    void DrawCamera(Camera& c, const std::vector<Renderer*>& v) override { device.DrawCamera(c, v); }
    void EndFrame() override { device.EndFrame(); }
    void OnReset() override { device.OnReset(); }
    void DrawOverlay(const Camera* camera, const OverlayList& list) override {
        device.Finish();
        auto t0 = Clock::now();
        device.DrawOverlay(camera, list);
        // GL may merely queue the draw calls. Without this second finish the clock could stop
        // before they have been carried out.
        device.Finish();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

// Measures drawing first, with timing wrappers around the overlay and the device, then updating,
// with no backend at all. Without a headless device it prints a notice and leaves before touching
// the render system.
void HudFigures() {
    std::string error;
    auto device = GLDevice::CreateHeadless(&error);
    if (!device) {
        std::printf("ui HUD figures skipped: no headless GL (%s)\n", error.c_str());
        return;
    }
    const int frames = 200;
    TimedOverlay overlay;
    overlay.inner = RenderSystem::overlay();
    TimedBackend timed(*device);
    RenderSystem::SetOverlay(&overlay);

    BuildHud(true);
    // Set after BuildHud, so the frames that BuildHud runs itself do not go through the timer. The
    // 20 frames that follow warm up the drawing and are not recorded either.
    RenderSystem::SetBackend(&timed);
    for (int i = 0; i < 20; ++i) HudFrame(nullptr);
    // The median frame: the figure should reflect the code, not a busy neighbour's time slices.
    std::vector<double> perFrame;
    for (int i = 0; i < frames * 3; ++i) {
        // Both timers restart for each frame, so every entry is the cost of a single frame in
        // milliseconds.
        overlay.seconds = timed.seconds = 0;
        HudFrame(nullptr);
        perFrame.push_back((overlay.seconds + timed.seconds) * 1000.0);
    }
    // Puts the median of the 600 values at index 300 without sorting the rest.
    std::nth_element(perFrame.begin(), perFrame.begin() + long(perFrame.size() / 2), perFrame.end());
    double draw = perFrame[perFrame.size() / 2];
    int calls = RenderSystem::stats().overlayDrawCalls;
    if (const char* out = std::getenv("SKARVEL_BENCH_HUD_PNG")) {
        Image shot;
        if (device->ReadScreen(shot)) shot.SavePng(out);
    }
    // Update: the same frames with nothing drawn, less the same world without the HUD.
    auto bare = [&](bool hud) {
        BuildHud(hud);
        RenderSystem::SetBackend(nullptr);
        for (int i = 0; i < 20; ++i) HudFrame(nullptr);
        // The best of five runs, turned into milliseconds per frame: a run of 0.1 s over 200
        // frames gives 0.5 ms.
        return BestSeconds(5, [&] {
            for (int i = 0; i < frames; ++i) HudFrame(nullptr);
        }) / frames * 1000.0;
    };
    if (std::getenv("SKARVEL_BENCH_VERBOSE")) {
        // The fixed cost of finishing the GL twice around a one-pixel overlay.
        BuildHud(false);
        Object* c = Object::Create("tiny");
        c->AddComponent<Canvas>();
        Box(c, "dot", {1, 1})->object()->AddComponent<UiImage>();
        RenderSystem::SetBackend(&timed);
        for (int i = 0; i < 20; ++i) HudFrame(nullptr);
        // Drops what the warm-up frames added, so the sum divided by the frame count below is a
        // plain average.
        overlay.seconds = timed.seconds = 0;
        for (int i = 0; i < frames; ++i) HudFrame(nullptr);
        std::printf("  one-pixel overlay: gl %.3f ms\n", timed.seconds / frames * 1000.0);
    }
    // This world without a HUD still gets the mouse moves and has an EventSystem, so their common
    // cost cancels out in the subtraction.
    double emptyBare = bare(false);
    double hudBare = bare(true);
    // The wrapper is a local variable, so the original overlay must be put back before this
    // function returns.
    RenderSystem::SetOverlay(overlay.inner);
    RenderSystem::SetBackend(device.get());
    // Mesa's llvmpipe software renderer takes its thread count from this variable, so the drawing
    // figure can depend on it.
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("renderer %s, LP_NUM_THREADS=%s\n", device->description().c_str(), threads ? threads : "(default)");
    std::printf("figure ui.hud_draw_ms %.3f ms\n", draw);
    std::printf("figure ui.draw_calls %d\n", calls);
    std::printf("figure ui.hud_update_ms %.3f ms\n", hudBare - emptyBare);
    BuildHud(false);
}

void Figures() {
    HudFigures();
    const int frames = 300;
    EmptyScene();
    // The 300 written in these lambdas has to match `frames`, which divides the results below.
    double empty = BestSeconds(5, [] { Frames(300, true); });
    BuildMenu(100);
    double idle = BestSeconds(5, [] { Frames(300, false); });
    double hover = BestSeconds(5, [] { Frames(300, true); });
    // The engine's own empty frame is subtracted, leaving what the screen costs.
    std::printf("figure ui.idle_frame_us %.2f us\n", (idle - empty) / frames * 1e6);
    std::printf("figure ui.hover_frame_us %.2f us\n", (hover - empty) / frames * 1e6);

    EmptyScene();
    // Warm-up frames let buffers that grow only once do so before the counter is read.
    Frames(60, true);
    long a0 = g_allocs.load();
    Frames(frames, true);
    // What the engine allocates over 300 frames without a menu; it is taken off the menu's count
    // below.
    long baseAllocs = g_allocs.load() - a0;
    BuildMenu(100);
    Frames(60, true);  // every hover path seen once
    a0 = g_allocs.load();
    Frames(frames, true);
    long menuAllocs = g_allocs.load() - a0;
    // With 900 allocations for the menu and 300 for the empty scene over 300 frames, this prints
    // 2.00.
    std::printf("figure ui.allocs_per_frame %.2f allocs\n", double(menuAllocs - baseAllocs) / frames);
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Runs after the registered benchmarks whatever filter was given on the command line.
    skarvel::Figures();
    return 0;
}
