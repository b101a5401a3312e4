// skarvel-sim shot --level ID --out FILE.png|FILE.jpg [--pilot NAME] [--seconds S] [--size WxH] [--vehicle ID]
//                  [--upgrades a,b,c,d] [--seed N] [--race-ghost]
// Plays a ride headless for S seconds of game time and writes what the level camera sees as a PNG
// or a JPEG (by the name's extension); exits 1, the old file kept, when the picture cannot be written.
// Needs no display: it draws through an EGL surfaceless context on Mesa's software renderer.
// With --race-ghost it first plays the whole ride once, unseen, so the shot races that ride's ghost.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "apps/skarvel-sim/RideArgs.h"
#include "apps/skarvel-sim/SimCommand.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/render/GLDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

namespace skarvel {

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "skarvel-sim shot: %s\n", message.c_str());
    return 1;
}

bool ParseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        size_t a = 0, b = 0;
        long lw = std::stol(text.substr(0, x), &a);
        long lh = std::stol(text.substr(x + 1), &b);
        if (a != x || b != text.size() - x - 1) return false;
        // Big enough to see something, small enough for one software-rendered picture.
        if (lw < 16 || lh < 16 || lw > 8192 || lh > 8192) return false;
        w = int(lw);
        h = int(lh);
        return true;
    } catch (...) {
        return false;
    }
}

int Shot(const std::vector<std::string>& in) {
    auto args = in;
    RideArgs ride;
    ride.pilot = "auto";
    std::string out, seconds = "8", size = "1280x720", error;
    if (!TakeRideArgs(args, ride, error)) return Fail(error);
    if (!TakeOption(args, "--out", out, error)) return Fail(error.empty() ? "--out is required" : error);
    TakeOption(args, "--seconds", seconds, error);
    TakeOption(args, "--size", size, error);
    bool raceGhost = TakeFlag(args, "--race-ghost");
    if (!error.empty()) return Fail(error);
    if (!args.empty()) return Fail("unexpected argument '" + args[0] + "'");

    auto format = Image::FormatOf(out);
    if (!format) return Fail("--out names a .png, .jpg or .jpeg file (got '" + out + "')");
    int width = 0, height = 0;
    if (!ParseSize(size, width, height)) return Fail("--size takes WIDTHxHEIGHT, each 16 to 8192 pixels");
    RideOptions options;
    if (!ToRideOptions(ride, options, error)) return Fail(error);
    double playSeconds = 0;
    try {
        size_t used = 0;
        playSeconds = std::stod(seconds, &used);
        if (used != seconds.size()) throw std::invalid_argument("seconds");
    } catch (...) {
        return Fail("--seconds takes a number of seconds");
    }
    if (!(playSeconds >= 0) || playSeconds > 3600) return Fail("--seconds must be between 0 and 3600");

    Screen::SetSize(width, height);
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) return Fail("cannot draw without a display: " + why);

    if (raceGhost) {
        // The first ride is not drawn; finishing it stores the level's ghost as a best ride does.
        RenderSystem::SetDrawingEnabled(false);
        Engine::Reset(EngineOptions{options.seed});
        if (!RideRunner::Run(options, &why)) return Fail(ExplainRideError(why));
    }

    Engine::Reset(EngineOptions{options.seed});
    RenderSystem::SetDrawingEnabled(false);
    LevelManager* manager = RideRunner::Begin(options, &why);
    if (!manager) return Fail(ExplainRideError(why));
    Ref<LevelManager> m(manager);
    // Frames before the last are not drawn: the picture depends only on the state at the end.
    const long frames = std::lround(playSeconds / options.frameSeconds);
    for (long i = 0; i < frames; ++i) Engine::Frame(options.frameSeconds);
    RenderSystem::SetDrawingEnabled(true);
    Engine::Frame(0.0);

    Image picture;
    if (!device->ReadScreen(picture)) return Fail("cannot read the picture back");
    if (!picture.Save(out, *format, &why)) return Fail("the picture was not written: " + why);

    nlohmann::ordered_json summary;
    summary["out"] = out;
    summary["width"] = picture.width;
    summary["height"] = picture.height;
    summary["seconds"] = std::round(Time::time() * 100.0) / 100.0;
    summary["meters"] = m ? std::round(double(m->meters) * 100.0) / 100.0 : 0.0;
    summary["drawCalls"] = RenderSystem::stats().drawCalls;
    summary["renderer"] = device->description();
    std::printf("%s\n", summary.dump().c_str());
    Engine::Reset();
    return 0;
}

[[maybe_unused]] const bool registered = RegisterSimCommand(
    {"shot",
     "shot --level ID --out FILE.png|FILE.jpg [--pilot full-throttle|idle|reverse|auto] [--seconds S] [--size WxH] "
     "[--vehicle ID] [--upgrades a,b,c,d] [--seed N] [--race-ghost]",
     Shot});

}  // namespace
}  // namespace skarvel
