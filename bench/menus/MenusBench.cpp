// Suite menus: how long a player waits for the menus.
// - cold_start_ms: from starting the process to the main menu's first drawn frame, headless at
//   1280x720, for a returning player (first level completed, so the loading screen goes on to the
//   menu) in a fresh data folder holding only the profile, with no server to reach. The process is
//   this program run again as a child; best of several starts.
// - scene_switch_ms: menu -> ride -> menu through the curtain, from asking for the ride until the
//   curtain has lifted off the menu again, every frame drawn at 1280x720. The curtain's own waits
//   (half a second of cover each way, the ride's second of settling, the lifts: 2.6 s) pass anyway
//   at 60 frames a second; the figure is the time the switch takes beyond them, the sum of what each
//   frame costs over its 1/60 s (scene loads, first frames). scene_switch_frames_ms is the plain sum
//   of the frames' costs, run back to back on the virtual clock. Best of several.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/common/GameStart.h"
#include "apps/common/GameTypes.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Screen.h"
#include "engine/systems/StandardSystems.h"
#include "game/core/GameManager.h"
#include "game/core/Level.h"
#include "game/flow/SceneLoader.h"
#include "game/menus/Intro.h"
#include "game/ride/LevelManager.h"

extern char** environ;

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60.0;
constexpr const char* kDeadServer = "http://127.0.0.1:1/api/simple";

std::string ActiveScene() {
    Scene* s = SceneManager::GetActiveScene();
    return s ? s->name() : std::string();
}

void UseFolders(const fs::path& root) {
    Folders::SetData((root / "data").string());
    Folders::SetCache((root / "cache").string());
    Folders::SetConfig((root / "config").string());
    Preferences::Reload();
}

// What the frames run by RunUntil cost: in all, and beyond 1/60 s each.
struct FrameCost {
    double total = 0, over = 0;
};
FrameCost* g_cost = nullptr;

// Frames until `done` holds (false after `most` frames).
bool RunUntil(const std::function<bool()>& done, int most = 3000) {
    for (int i = 0; i < most; ++i) {
        if (done()) return true;
        const auto t0 = Clock::now();
        Engine::Frame(kFrame);
        GameStart::Watch();
        if (g_cost) {
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            g_cost->total += s;
            g_cost->over += std::max(0.0, s - kFrame);
        }
    }
    return done();
}

// The child: the game from its first scene to the menu's first frame; prints the clock then.
int ColdStartChild(const fs::path& root) {
    RegisterAllGameTypes();
    AddStandardSystems();
    Log::SetConsole(false);
    UseFolders(root);
    Screen::SetSize(1280, 720);
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) {
        std::fprintf(stderr, "cannot draw: %s\n", why.c_str());
        return 1;
    }
    Engine::Reset();
    if (!GameStart::OpenIntro(kDeadServer)) return 1;
    // The menu's scene comes in during one frame; its first own frame is the next one.
    if (!RunUntil([] { return ActiveScene() == "Main"; })) return 1;
    Engine::Frame(kFrame);
    const auto at = Clock::now().time_since_epoch();
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(at).count()));
    std::fflush(stdout);
    std::_Exit(0);  // leaving is not part of the figure
}

// A profile whose first level is completed, written where `root` keeps its data.
bool WriteReturningProfile(const fs::path& root) {
    UseFolders(root);
    Engine::Reset();
    PlayerData::Score done = PlayerData::Score::NONE;
    done.Completed = true;
    done.Progress = 1.0f;
    auto levels = GameManager::settings()->LevelList();
    if (levels.empty()) return false;
    GameManager::SetBestScores({{levels.front()->identifier, done}});
    const bool saved = GameManager::Save();
    Engine::Reset();
    return saved;
}

double ColdStartMs(const std::string& self, const fs::path& work, const fs::path& profile) {
    static int run = 0;
    const fs::path root = work / ("start" + std::to_string(run++));
    fs::create_directories(root / "data");
    fs::copy_file(profile, root / "data" / "data");
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string rootArg = root.string();
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--cold-start-child"), rootArg.data(), nullptr};
    const auto started = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
    const auto menuAt = Clock::time_point(std::chrono::nanoseconds(std::stoll(text)));
    return std::chrono::duration<double, std::milli>(menuAt - started).count();
}

// Menu -> ride -> menu through the curtain, in this process.
bool SceneSwitch(const fs::path& work, const fs::path& profile, FrameCost& cost) {
    const fs::path root = work / "switch";
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::copy_file(profile, root / "data" / "data");
    UseFolders(root);
    Engine::Reset();
    if (!GameStart::OpenIntro(kDeadServer)) return false;
    if (!RunUntil([] { return ActiveScene() == "Main" && !FindObjectOfType<Intro>(); })) return false;
    SceneLoader* curtain = SceneLoader::Find();
    if (!curtain || !curtain->canvas) return false;
    Object* canvas = curtain->canvas.get();
    if (!RunUntil([&] { return !canvas->activeSelf(); })) return false;
    const std::string level = GameManager::settings()->LevelList().front()->name;

    // As the menu's play button does it.
    g_cost = &cost;
    const auto t0 = Clock::now();
    GameManager::SelectLevel(GameManager::settings()->LevelList().front());
    GameManager::SelectVehicle(GameManager::settings()->freeVehicle.get());
    curtain->LoadScene(GameManager::StartGame());
    const double asked = std::chrono::duration<double>(Clock::now() - t0).count();
    cost.total += asked;
    cost.over += asked;
    bool ok = RunUntil([&] { return ActiveScene() == level && !canvas->activeSelf(); });
    LevelManager* ride = ok ? FindObjectOfType<LevelManager>() : nullptr;
    if (ride) {
        ride->Menu(MenuTarget::World);
        ok = RunUntil([&] { return ActiveScene() == "Main" && !canvas->activeSelf(); });
    }
    g_cost = nullptr;
    Engine::Reset();
    return ok && ride;
}

int Figures(const std::string& self) {
    const fs::path work = fs::temp_directory_path() / ("skarvel-bench-menus-" + std::to_string(getpid()));
    fs::remove_all(work);
    const fs::path profileRoot = work / "profile";
    if (!WriteReturningProfile(profileRoot)) {
        std::fprintf(stderr, "bench-menus: cannot write the returning player's profile\n");
        return 1;
    }
    const fs::path profile = profileRoot / "data" / "data";

    double coldBest = 1e30;
    for (int i = 0; i < 5; ++i) {
        double ms = ColdStartMs(self, work, profile);
        if (ms < 0) {
            std::fprintf(stderr, "bench-menus: the child did not reach the menu\n");
            fs::remove_all(work);
            return 1;
        }
        coldBest = std::min(coldBest, ms);
    }

    Screen::SetSize(1280, 720);
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) {
        std::fprintf(stderr, "bench-menus: cannot draw: %s\n", why.c_str());
        return 1;
    }
    FrameCost best{1e30, 1e30};
    for (int i = 0; i < 3; ++i) {
        FrameCost cost;
        if (!SceneSwitch(work, profile, cost)) {
            std::fprintf(stderr, "bench-menus: menu -> ride -> menu did not complete\n");
            fs::remove_all(work);
            return 1;
        }
        best.total = std::min(best.total, cost.total);
        best.over = std::min(best.over, cost.over);
    }
    Folders::ResetToDefaults();
    fs::remove_all(work);
    std::printf("figure menus.cold_start_ms %.0f ms (process start to the menu's first frame, 1280x720)\n", coldBest);
    std::printf("figure menus.scene_switch_ms %.0f ms (menu -> ride -> menu, curtain to curtain, beyond its 2.6 s of waits)\n",
                best.over * 1e3);
    std::printf("figure menus.scene_switch_frames_ms %.0f ms (the same frames back to back)\n", best.total * 1e3);
    return 0;
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    using namespace skarvel;
    if (argc == 3 && std::string(argv[1]) == "--cold-start-child") return ColdStartChild(argv[2]);
    RegisterAllGameTypes();
    AddStandardSystems();
    Log::SetConsole(false);
    return Figures("/proc/self/exe");
}
