// skarvel-sim run --scene NAME --frames N [--dt SECONDS] [--seed N]
#include <nlohmann/json.hpp>

#include <cstdio>

#include "apps/common/CommandLine.h"
#include "apps/skarvel-sim/SimCommand.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace skarvel {

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "skarvel-sim run: %s\n", message.c_str());
    return 1;
}

int Run(const std::vector<std::string>& in) {
    auto args = in;
    std::string scene, frames, dt = std::to_string(1.0 / 60.0), seed = "0", error;
    if (!TakeOption(args, "--scene", scene, error) || !TakeOption(args, "--frames", frames, error))
        return Fail(error.empty() ? "--scene and --frames are required" : error);
    TakeOption(args, "--dt", dt, error);
    TakeOption(args, "--seed", seed, error);
    if (!error.empty()) return Fail(error);
    if (!args.empty()) return Fail("unexpected argument '" + args[0] + "'");
    auto n = ParseWhole(frames, 0, 100000000);
    if (!n) return Fail("--frames takes a whole number of frames, 0 or more (got '" + frames + "')");
    auto s = ParseWhole(seed, 0, 0xffffffffL);
    if (!s) return Fail("--seed takes a whole number from 0 to 4294967295 (got '" + seed + "')");
    double step = 0;
    try {
        size_t used = 0;
        step = std::stod(dt, &used);
        if (used != dt.size()) step = 0;
    } catch (...) {
        step = 0;
    }
    if (!(step > 0) || step > 10) return Fail("--dt takes seconds per frame, above 0 and at most 10 (got '" + dt + "')");

    Engine::Reset(EngineOptions{uint32_t(*s)});
    if (!SceneManager::CanLoad(scene)) return Fail("no scene named '" + scene + "'");
    if (!SceneManager::LoadScene(scene)) return Fail("scene '" + scene + "' failed to load");
    Engine::RunFrames(int(*n), step);

    nlohmann::ordered_json out;
    out["frames"] = *n;
    out["fixedSteps"] = Engine::fixedStepCount();
    out["objects"] = CountSceneObjects();
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

[[maybe_unused]] const bool registered =
    RegisterSimCommand({"run", "run --scene NAME --frames N [--dt SECONDS] [--seed N]", Run});

}  // namespace
}  // namespace skarvel
