// skarvel-sim run --scene NAME --frames N [--dt SECONDS] [--seed N]
#include <nlohmann/json.hpp>

#include <cstdio>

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
    long n = 0;
    double step = 0;
    unsigned long s = 0;
    try {
        n = std::stol(frames);
        step = std::stod(dt);
        s = std::stoul(seed);
    } catch (...) {
        return Fail("--frames, --dt and --seed take numbers");
    }
    if (n < 0 || step <= 0) return Fail("--frames must be at least 0 and --dt above 0");

    Engine::Reset(EngineOptions{uint32_t(s)});
    if (!SceneManager::CanLoad(scene)) return Fail("no scene named '" + scene + "'");
    if (!SceneManager::LoadScene(scene)) return Fail("scene '" + scene + "' failed to load");
    Engine::RunFrames(int(n), step);

    nlohmann::ordered_json out;
    out["frames"] = n;
    out["fixedSteps"] = Engine::fixedStepCount();
    out["objects"] = CountSceneObjects();
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

[[maybe_unused]] const bool registered =
    RegisterSimCommand({"run", "run --scene NAME --frames N [--dt SECONDS] [--seed N]", Run});

}  // namespace
}  // namespace skarvel
