// skarvel: the game in a window.
#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"

using namespace skarvel;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: skarvel [--scene NAME] [--frames N] [--data-dir D] [--cache-dir D] [--config-dir D] "
                 "[--set key=value]\n");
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
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--scene" && i + 1 < args.size()) {
            scene = args[++i];
        } else if (args[i] == "--frames" && i + 1 < args.size()) {
            maxFrames = std::atol(args[++i].c_str());
        } else {
            return Usage();
        }
    }
    Log::SetFile(Files::Join(Folders::data(), "skarvel.log"));

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Error("Cannot start the window system: ", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("Skarvel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) {
        Log::Error("Cannot open a window: ", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) {
        Log::Error("Cannot create an OpenGL 3.3 context: ", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(1);

    Engine::Reset();
    if (!SceneManager::LoadScene(scene)) {
        Log::Error("Cannot load the first scene '", scene, "'");
        return 1;
    }
    auto last = std::chrono::steady_clock::now();
    for (long frame = 0; maxFrames < 0 || frame < maxFrames; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) Application::Quit();
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MINIMIZED) Application::SetPaused(true);
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_RESTORED) Application::SetPaused(false);
        }
        if (Application::quitRequested()) break;
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        Engine::Frame(dt);
        glClearColor(0.45f, 0.72f, 0.95f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    Engine::Reset();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
