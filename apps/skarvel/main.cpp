// skarvel: the game in a window.
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/Window.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"

using namespace skarvel;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: skarvel [--scene NAME] [--frames N] [--fullscreen] [--data-dir D] [--cache-dir D] "
                 "[--config-dir D] [--set key=value]\n");
    return 2;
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
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--scene" && i + 1 < args.size()) {
            scene = args[++i];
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
        std::fprintf(stderr, "skarvel: %s; to play headless use skarvel-sim (e.g. skarvel-sim shot --help)\n",
                     why.c_str());
        return 1;
    }
    Log::SetFile(Files::Join(Folders::data(), "skarvel.log"));

    auto win = Window::Open(window, &error);
    if (!win) {
        std::fprintf(stderr, "skarvel: %s; to play headless use skarvel-sim\n", error.c_str());
        return 1;
    }

    Engine::Reset();
    if (!SceneManager::LoadScene(scene)) {
        Log::Error("Cannot load the first scene '", scene, "'");
        return 1;
    }
    auto last = std::chrono::steady_clock::now();
    for (long frame = 0; maxFrames < 0 || frame < maxFrames; ++frame) {
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        Engine::Frame(dt);
        if (Application::quitRequested()) break;
        win->Present();
    }
    Engine::Reset();
    win.reset();
    return 0;
}
