#pragma once
// One ride played headless through the real ride controller: the level and vehicle are selected
// through the game manager as the menu would, the level scene is loaded, a pilot presses the
// pedals, and the frames run on the virtual clock until the ride ends (or is given up).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/serialization/Guid.h"
#include "game/core/PlayerData.h"
#include "game/ride/RidePilot.h"

namespace skarvel {

class LevelManager;

struct RideOptions {
    std::string level;
    std::string vehicle;  // empty: the settings' free vehicle
    std::optional<std::array<int32_t, 4>> upgrades;  // none: the equipped levels
    // None: nobody presses the pedals but the player (the windowed game).
    std::optional<RidePilot::Kind> pilot = RidePilot::Kind::Auto;
    uint32_t seed = 0;
    float maxSeconds = 300.0f;  // game seconds before the player gives up
    double frameSeconds = 0.02;
};

struct RideResult {
    std::string reason;
    float meters = 0.0f;
    float length = 0.0f;
    float time = 0.0f;
    int32_t coins = 0;
    bool completed = false;
    float fuel = 0.0f;
    PlayerData::Score::Improvement improvement = PlayerData::Score::Improvement::None;
    int64_t fixedSteps = 0;
    Guid uuid;
};

class RideRunner {
public:
    // Loads the level with the selection made and a pilot in the scene; null (with *error set)
    // when the level, the vehicle or the scene cannot be found. Call after Engine::Reset.
    static LevelManager* Begin(const RideOptions& options, std::string* error);
    // Runs frames until the ride has ended or `options.maxSeconds` of game time have passed since
    // this call (not since the program started), then
    // gives up (the player's own end). `perFrame`, when set, runs after each frame.
    static RideResult Finish(LevelManager* manager, const RideOptions& options,
                             const std::function<void()>& perFrame = {});
    // Begin and Finish; none (with *error set) when the ride could not start.
    static std::optional<RideResult> Run(const RideOptions& options, std::string* error);

    static const char* ImprovementName(PlayerData::Score::Improvement improvement);
};

}  // namespace skarvel
