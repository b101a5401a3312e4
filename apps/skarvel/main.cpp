// skarvel: the game in a window.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <optional>
#include <thread>

#include <SDL.h>

#include "apps/common/CommandLine.h"
#include "apps/common/GameStart.h"
#include "engine/audio/AudioEngine.h"
#include "apps/common/GameTypes.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/Window.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/services/ShareSheet.h"
#include "engine/systems/StandardSystems.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/core/Level.h"
#include "game/menus/Intro.h"
#include "game/ride/KeyboardPedals.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

using namespace skarvel;

namespace {

using Clock = std::chrono::steady_clock;

// How long start-up waits for the server's answer before it goes on offline.
constexpr double kServerTimeout = 10.0;
// How long leaving waits for requests still out (a ride's report) before it drops them.
constexpr double kFlushTimeout = 3.0;

const char* kUsage =
    "usage: skarvel [LINK] [--level ID] [--vehicle ID] [--upgrades a,b,c,d] [--scene NAME] [--pilot NAME]\n"
    "               [--frames N] [--rides N] [--shot FILE.png] [--fullscreen]\n"
    "               [--data-dir D] [--cache-dir D] [--config-dir D] [--set key=value]\n"
    "Starts on the loading screen, then goes to the menu, or to the first level for a player who has\n"
    "not completed it yet. LINK (https://.../i/CODE, an invite) opens the game as a tapped link does.\n"
    "Right arrow, up arrow or right Shift: gas; left arrow, down arrow or left Shift: brake and\n"
    "reverse; Escape: pause (resume, restart or give up); once the ride is over, Return or Escape\n"
    "lead to the menu, where Return rides again and Escape leaves; F11: full screen.\n"
    "  --level ID          ride this level at once (skarvel-sim levels lists the ids)\n"
    "  --vehicle ID        with this vehicle; --upgrades its four upgrade levels, each 1 to 11\n"
    "  --scene NAME        open a scene instead of a level\n"
    "  --pilot NAME        a scripted pilot drives (a level at once): full-throttle, idle, reverse or auto\n"
    "  --frames N          leave after N frames past the loading screen; --rides N: after N rides\n"
    "  --shot FILE         write the last frame to FILE (.png or .jpg) when leaving\n"
    "  --set server.endpoint=URL   the game server (default http://127.0.0.1:8080/api/simple)\n"
    "Profile and log in ~/.local/share/skarvel, ghosts in ~/.cache/skarvel, settings in\n"
    "~/.config/skarvel (XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME move them).\n";

int Usage(const std::string& error) {
    std::fprintf(stderr, "skarvel: %s\n%s", error.c_str(), kUsage);
    return 2;
}

struct Ride {
    RideOptions options;
    Ref<LevelManager> manager;
    bool counted = false;
};

// Loads the level (replacing the scene, keeping the server client and the game manager) with
// keyboard pedals unless a pilot drives; false (with a message) when it cannot start.
bool StartRide(Ride& ride) {
    std::string why;
    LevelManager* manager = RideRunner::Begin(ride.options, &why);
    if (!manager) {
        if (why.rfind("no level ", 0) == 0 || why.rfind("no vehicle ", 0) == 0)
            why += " (skarvel-sim levels lists the level and vehicle ids)";
        std::fprintf(stderr, "skarvel: %s\n", why.c_str());
        return false;
    }
    ride.manager = Ref<LevelManager>(manager);
    ride.counted = false;
    Log::Info("Ride: ", ride.options.level);
    GameStart::NoteLevel(ride.options.level);
    if (!ride.options.pilot) {
        // Joined now: a key already held drives from the ride's first frame.
        Object::Create("Keyboard")->AddComponent<KeyboardPedals>()->Drive(manager);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAllGameTypes();
    AddStandardSystems();
    std::string error;
    auto args = ParseCommonOptions(argc, argv, &error);
    if (!error.empty()) return Usage(error);
    std::string scene, shot;
    long maxFrames = -1, maxRides = -1;
    Window::Options window;
    Ride ride;
    ride.options.pilot = std::nullopt;  // the player drives
    std::optional<std::string> link;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (IsHelp(a)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool takesValue = a == "--scene" || a == "--level" || a == "--vehicle" || a == "--upgrades" ||
                                a == "--frames" || a == "--rides" || a == "--pilot" || a == "--shot";
        if (takesValue && i + 1 >= args.size()) return Usage(a + " needs a value");
        if (a == "--scene") {
            scene = args[++i];
        } else if (a == "--level") {
            ride.options.level = args[++i];
        } else if (a == "--vehicle") {
            ride.options.vehicle = args[++i];
        } else if (a == "--upgrades") {
            auto u = ParseUpgradeLevels(args[++i], UpgradeMaxLevel(), &error);
            if (!u) return Usage(error);
            ride.options.upgrades = *u;
        } else if (a == "--frames" || a == "--rides") {
            auto n = ParseWhole(args[++i], 0, 1000000000);
            if (!n) return Usage(a + " takes a whole number, 0 or more (got '" + args[i] + "')");
            (a == "--frames" ? maxFrames : maxRides) = *n;
        } else if (a == "--pilot") {
            auto kind = RidePilot::Parse(args[++i]);
            if (!kind) return Usage("unknown pilot '" + args[i] + "' (full-throttle, idle, reverse, auto)");
            ride.options.pilot = *kind;
        } else if (a == "--shot") {
            shot = args[++i];
            if (!Image::FormatOf(shot)) return Usage("--shot names a .png, .jpg or .jpeg file (got '" + shot + "')");
        } else if (a == "--fullscreen") {
            window.fullScreen = true;
        } else if (a.rfind("--", 0) != 0 && a.find("://") != std::string::npos) {
            if (link) return Usage("one link at most (got '" + *link + "' and '" + a + "')");
            link = a;
        } else {
            return Usage("unknown argument '" + a + "'");
        }
    }
    if (!scene.empty() && !ride.options.level.empty()) return Usage("--scene and --level exclude each other");
    // A level, a scene or a pilot asked for goes there at once; otherwise the loading screen leads on.
    const bool direct = !scene.empty() || !ride.options.level.empty() || ride.options.pilot.has_value();

    std::string why;
    if (!Window::DisplayAvailable(&why)) {
        std::fprintf(stderr, "skarvel: %s; to play headless use skarvel-sim (skarvel-sim shot --level ID --out FILE.png)\n",
                     why.c_str());
        return 1;
    }
    Log::SetFile(Files::Join(Folders::data(), "skarvel.log"));

    auto win = Window::Open(window, &error);
    if (!win) {
        std::fprintf(stderr, "skarvel: %s; to play headless use skarvel-sim\n", error.c_str());
        return 1;
    }
    // Shared links (the invite) go to the desktop's clipboard while the window is open.
    ShareSheet::SetClipboard([](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; });

    // Start-up as the loading screen runs it: server client, push, profile, start request; the
    // first level follows once the server has answered (or not, within the time-out).
    Engine::Reset();
    // No sound device (or audio.enabled=false) only means a silent game.
    if (Settings::GetBool("audio.enabled", true)) AudioEngine::OpenDevice();
    // The link the game was opened with, as a tapped one arrives.
    if (link) AndroidHelper::SetLastUrl(*link);
    Ref<Intro> intro;
    int sceneLoaded = -1;
    if (!direct) {
        intro = Ref<Intro>(GameStart::OpenIntro());
        if (!intro) {
            std::fprintf(stderr, "skarvel: the game's content has no loading screen (scene 'Intro')\n");
            return 1;
        }
        // Rides the intro or the menu start: followed for --rides and the log.
        sceneLoaded = SceneManager::AddSceneLoaded([&ride](Scene&, LoadSceneMode mode) {
            if (mode != LoadSceneMode::Single) return;
            LevelManager* m = FindObjectOfType<LevelManager>();
            if (!m) return;
            ride.manager = Ref<LevelManager>(m);
            ride.counted = false;
            if (Level* l = GameManager::level()) {
                Log::Info("Ride: ", l->identifier);
                GameStart::NoteLevel(l->identifier);
            }
        });
    } else {
        GameStart::Begin();
    }
    bool starting = direct;
    bool reported = direct;
    const auto startedAt = Clock::now();
    int status = 0;
    long ridesEnded = 0;
    auto last = Clock::now();
    // --frames counts the frames of play, not those of start-up.
    for (long played = 0; maxFrames < 0 || played < maxFrames;) {
        auto now = Clock::now();
        // A long wait (start-up, a dragged window) must not arrive as one huge step.
        double dt = std::min(0.1, std::chrono::duration<double>(now - last).count());
        last = now;
        Engine::Frame(dt);
        if (!direct) {
            GameStart::Watch();
            // --frames counts from when the loading screen has gone.
            if (!intro) ++played;
            if (!reported && GameStart::Done()) {
                reported = true;
                if (!GameStart::Started())
                    std::fprintf(stderr, "skarvel: server: %s; playing offline\n",
                                 GameStart::Failure().empty() ? "no answer in time" : GameStart::Failure().c_str());
            }
        } else if (!starting) {
            ++played;
        }
        // With the ride's HUD, Escape pauses and the keys after a ride lead to the menu; without
        // it, Escape leaves the game and Return rides again.
        const bool hud = SceneManager::CanLoad("GameUI");
        if (Application::quitRequested() || (!hud && Input::GetKeyDown(KeyCode::Escape))) break;
        win->Present();

        if (starting) {
            bool timedOut = std::chrono::duration<double>(Clock::now() - startedAt).count() > kServerTimeout;
            if (!GameStart::Done() && !timedOut) continue;
            starting = false;
            std::string failure = GameStart::Started() ? std::string()
                                  : GameStart::Failure().empty() ? std::string("no answer in time")
                                                                 : GameStart::Failure();
            if (!failure.empty()) std::fprintf(stderr, "skarvel: server: %s; playing offline\n", failure.c_str());
            if (!scene.empty()) {
                if (!SceneManager::CanLoad(scene) || !SceneManager::LoadScene(scene)) {
                    std::fprintf(stderr, "skarvel: no scene '%s'\n", scene.c_str());
                    status = 1;
                    break;
                }
                continue;
            }
            if (ride.options.level.empty()) ride.options.level = GameStart::StartLevel();
            if (ride.options.level.empty()) {
                std::fprintf(stderr, "skarvel: the game's settings list no level\n");
                status = 1;
                break;
            }
            if (!StartRide(ride)) {
                status = 1;
                break;
            }
            continue;
        }

        LevelManager* m = ride.manager.get();
        if (!m || m->playing) continue;
        if (!ride.counted) {
            ride.counted = true;
            if (maxRides >= 0 && ++ridesEnded >= maxRides) break;
        }
        if (direct && !hud && Input::GetKeyDown(KeyCode::Return) && !StartRide(ride)) {
            status = 1;
            break;
        }
    }

    if (!shot.empty()) {
        // Drawn again and read before it is shown: what a swap leaves behind is undefined.
        Engine::Frame(0.0);
        Image picture;
        std::string why2;
        if (!win->device().ReadScreen(picture) || !picture.Save(shot, *Image::FormatOf(shot), &why2)) {
            std::fprintf(stderr, "skarvel: the picture was not written: %s\n", why2.empty() ? "cannot read the screen" : why2.c_str());
            status = 1;
        }
    }
    // What is still on its way to the server (the last ride's report) gets a moment to arrive.
    const auto leaving = Clock::now();
    while (GameStart::PendingRequests() > 0 &&
           std::chrono::duration<double>(Clock::now() - leaving).count() < kFlushTimeout) {
        Engine::Frame(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (sceneLoaded >= 0) SceneManager::RemoveSceneLoaded(sceneLoaded);
    Engine::Reset();
    AudioEngine::Close();
    ShareSheet::SetClipboard(nullptr);
    win.reset();
    return status;
}
