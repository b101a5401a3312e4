// skarvel: the game in a window.
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Window.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "game/ride/KeyboardPedals.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

using namespace skarvel;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: skarvel [--level ID [--vehicle ID] [--upgrades a,b,c,d] | --scene NAME] [--frames N] "
                 "[--fullscreen] [--data-dir D] [--cache-dir D] [--config-dir D] [--set key=value]\n");
    return 2;
}

bool ParseUpgrades(const std::string& text, std::array<int32_t, 4>& out) {
    size_t n = 0, start = 0;
    while (start <= text.size() && n < 5) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        long v = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end || v < 0 || v > 1000 || n >= 4) return false;
        out[n++] = int32_t(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return n == 4;
}

// Loads the level with keyboard pedals; false (with a message) when it cannot start.
bool StartRide(const RideOptions& options, Ref<KeyboardPedals>& pedals) {
    Engine::Reset();
    std::string why;
    LevelManager* manager = RideRunner::Begin(options, &why);
    if (!manager) {
        std::fprintf(stderr, "skarvel: %s\n", why.c_str());
        return false;
    }
    auto* p = Object::Create("Keyboard")->AddComponent<KeyboardPedals>();
    p->levelManager = Ref<LevelManager>(manager);
    pedals = Ref<KeyboardPedals>(p);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto args = ParseCommonOptions(argc, argv, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "skarvel: %s\n", error.c_str());
        return Usage();
    }
    std::string scene = Settings::GetString("start.scene", "Demo");
    long maxFrames = -1;
    Window::Options window;
    RideOptions ride;
    ride.pilot = std::nullopt;  // the player drives
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--scene" && i + 1 < args.size()) {
            scene = args[++i];
        } else if (args[i] == "--level" && i + 1 < args.size()) {
            ride.level = args[++i];
        } else if (args[i] == "--vehicle" && i + 1 < args.size()) {
            ride.vehicle = args[++i];
        } else if (args[i] == "--upgrades" && i + 1 < args.size()) {
            std::array<int32_t, 4> u{};
            if (!ParseUpgrades(args[++i], u)) {
                std::fprintf(stderr, "skarvel: --upgrades takes four whole numbers, such as 1,1,1,1\n");
                return 2;
            }
            ride.upgrades = u;
        } else if (args[i] == "--frames" && i + 1 < args.size()) {
            maxFrames = std::atol(args[++i].c_str());
        } else if (args[i] == "--fullscreen") {
            window.fullScreen = true;
        } else {
            return Usage();
        }
    }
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

    Ref<KeyboardPedals> pedals;
    if (!ride.level.empty()) {
        if (!StartRide(ride, pedals)) return 1;
    } else {
        Engine::Reset();
        if (!SceneManager::LoadScene(scene)) {
            Log::Error("Cannot load the first scene '", scene, "'");
            return 1;
        }
    }
    auto last = std::chrono::steady_clock::now();
    for (long frame = 0; maxFrames < 0 || frame < maxFrames; ++frame) {
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        Engine::Frame(dt);
        if (Application::quitRequested()) break;
        win->Present();
        if (KeyboardPedals* p = pedals.get(); p && p->restartRequested && !StartRide(ride, pedals)) break;
    }
    Engine::Reset();
    win.reset();
    return 0;
}
