// skarvel-sim script FILE [--level ID] [--size WxH] [--server URL] [--link URL]
// Starts the game headless as the windowed game does (the loading screen, then the menu or the
// first level; or --level at once, with the keyboard driving), and runs FILE's commands one a line
// on the virtual clock (60 frames a game second). Prints one JSON object per command, then a summary. Exits 1
// at the first failed command, 2 when FILE cannot be read or a line is not a command. Pictures
// of shot with a relative name go next to FILE.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/common/GameStart.h"
#include "apps/common/ScriptRunner.h"
#include "apps/skarvel-sim/RideArgs.h"
#include "apps/skarvel-sim/SimCommand.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/GLDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/hud/MonetizationManager.h"
#include "game/ride/KeyboardPedals.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

namespace skarvel {

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
// As the windowed game: how long start-up waits for the server before it goes on offline.
constexpr double kServerTimeout = 10.0;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "skarvel-sim script: %s\n", message.c_str());
    return status;
}

bool ParseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        size_t a = 0, b = 0;
        long lw = std::stol(text.substr(0, x), &a);
        long lh = std::stol(text.substr(x + 1), &b);
        if (a != x || b != text.size() - x - 1 || lw < 16 || lh < 16 || lw > 8192 || lh > 8192) return false;
        w = int(lw);
        h = int(lh);
        return true;
    } catch (...) {
        return false;
    }
}

int Script(const std::vector<std::string>& in) {
    auto args = in;
    std::string level, size = "1280x720", server, link, error;
    TakeOption(args, "--level", level, error);
    TakeOption(args, "--link", link, error);
    TakeOption(args, "--size", size, error);
    TakeOption(args, "--server", server, error);
    if (!error.empty()) return Fail(2, error);
    if (args.empty()) return Fail(2, "a script file is required");
    const std::string file = args[0];
    if (args.size() > 1) return Fail(2, "unexpected argument '" + args[1] + "'");
    int width = 0, height = 0;
    if (!ParseSize(size, width, height)) return Fail(2, "--size takes WIDTHxHEIGHT, each 16 to 8192 pixels");
    if (!server.empty()) {
        if (std::string bad = GameStart::CheckUrl(server); !bad.empty()) return Fail(2, "--server: " + bad);
    }

    // The whole script is read (and checked) before anything runs.
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return Fail(2, "cannot read " + file + ": it is a folder");
    std::ifstream f(file);
    if (!f) return Fail(2, "cannot read " + file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    if (f.bad()) return Fail(2, "cannot read " + file);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!ScriptRunner::Parse(lines[i], &error) && !error.empty()) {
            nlohmann::ordered_json j{{"line", i + 1}, {"cmd", lines[i]}, {"ok", false}, {"error", error}};
            std::printf("%s\n", j.dump().c_str());
            return Fail(2, file + ":" + std::to_string(i + 1) + ": " + error);
        }
    }

    Screen::SetSize(width, height);
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) return Fail(1, "cannot draw without a display: " + why);

    // Start-up as the windowed game's: with a server its start request first (on the virtual
    // clock, bounded in real time), offline otherwise; then the player's level, driven by the keyboard.
    Engine::Reset();
    RenderSystem::SetDrawingEnabled(false);
    if (!link.empty()) AndroidHelper::SetLastUrl(link);
    ScriptRunner::Options ro;
    ro.frameSeconds = kFrameSeconds;
    ro.device = device.get();
    ro.baseDir = std::filesystem::path(file).parent_path().string();
    ScriptRunner runner(ro);
    if (level.empty()) {
        // Without a server named the game plays offline, as with --level.
        if (!GameStart::OpenIntro(server, !server.empty())) return Fail(1, "the game's content has no scene 'Intro'");
        runner.FollowRides();
        runner.SetAfterFrame([] {
            GameStart::Watch();
            // The virtual clock must not outrun a server's answer.
            if (GameStart::PendingRequests() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    } else if (!server.empty()) {
        GameStart::Begin(server);
        const auto since = std::chrono::steady_clock::now();
        while (!GameStart::Done() &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count() < kServerTimeout) {
            Engine::Frame(kFrameSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!GameStart::Started()) {
            std::string failure = GameStart::Failure().empty() ? "no answer in time" : GameStart::Failure();
            std::fprintf(stderr, "skarvel-sim script: server: %s; playing offline\n", failure.c_str());
        }
    } else {
        GameManager::newProfile();  // creates the game manager, which loads the profile
        MonetizationManager::Initialize();
    }
    if (!level.empty()) {
        RideOptions options;
        options.level = level;
        options.pilot = std::nullopt;
        options.frameSeconds = kFrameSeconds;
        LevelManager* manager = RideRunner::Begin(options, &why);
        if (!manager) return Fail(1, ExplainRideError(why));
        GameStart::NoteLevel(options.level);
        Object::Create("Keyboard")->AddComponent<KeyboardPedals>()->Drive(manager);
        runner.SetRide(manager);
    }
    int status = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        ScriptResult r = runner.Run(lines[i], int(i + 1));
        if (r.skipped) continue;
        std::printf("%s\n", r.json.dump().c_str());
        std::fflush(stdout);
        if (!r.ok) {
            std::fprintf(stderr, "skarvel-sim script: %s:%zu: %s\n", file.c_str(), i + 1, r.error.c_str());
            status = r.syntaxError ? 2 : 1;
            break;
        }
    }
    std::printf("%s\n", runner.Summary().dump().c_str());
    Engine::Reset();
    return status;
}

[[maybe_unused]] const bool registered = RegisterSimCommand(
    {"script", "script FILE [--level ID] [--size WxH] [--server URL] [--link URL]   (shot pictures go next to FILE)",
     Script});

}  // namespace
}  // namespace skarvel
