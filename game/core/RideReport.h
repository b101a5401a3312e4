#pragma once
// One finished ride as the game core hands it to the server client.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/serialization/Guid.h"
#include "game/core/PlayerData.h"

namespace skarvel {

struct RideReport {
    // Produces the ride's ghost file bytes when the server asks for them; none without a ghost.
    using GhostBytes = std::function<std::optional<std::vector<uint8_t>>()>;

    Guid uuid;
    std::string world;
    std::string level;
    std::string vehicle;
    std::array<int32_t, 4> upgradeLevels{};
    std::string reason;  // "finish", "crash", "fuel" or "user"
    PlayerData::Score score;
    int32_t coins = 0;
    GhostBytes ghost;
};

}  // namespace skarvel
