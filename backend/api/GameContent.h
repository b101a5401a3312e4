#pragma once
// The game's own defaults for the server, read from the game's content folders as plain JSON:
// the level list with each level's world and true length, the vehicles with their prices, and
// the highest upgrade level. Settings given by the operator win over these.
#include <string>
#include <vector>

#include "backend/api/Config.h"

namespace skarvel::backend::api {

struct GameContent {
    std::vector<LevelInfo> levels;
    std::map<std::string, VehicleInfo> vehicles;
    int64_t upgradeMaxLevel = 0;  // 0: not given
    std::map<std::string, std::shared_ptr<const LevelGeometry>> geometry;  // from the built scenes
};

// Each file is looked up in `dirs` in order (built content first, then the sources, as the game
// does). Throws std::runtime_error naming the missing or broken file.
GameContent LoadGameContent(const std::vector<std::string>& dirs);

// Fills in the levels, vehicles and upgrade limit that the settings leave out.
void ApplyGameContent(Config& config, const GameContent& content);

// Where a server finds the content it is installed with: beside the executable (an install or
// the build tree, whose built content holds the level scenes), then the source tree it was built
// from. Only folders that exist are returned.
std::vector<std::string> DefaultContentDirs(const std::string& executable);

}  // namespace skarvel::backend::api
