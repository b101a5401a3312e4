#pragma once
// Reads a leaderboard answer (and the ride answer that wraps one) into plain records; the
// server client's AnswerEffects applies them. Reading stops at the first fault: what was read
// before it is kept, in the order it is applied, and `error` names the fault.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "game/ghosts/GhostMetadata.h"
#include "game/server/ServerTypes.h"

namespace skarvel {

struct LeaderboardAnswer {
    struct OwnRank {
        int32_t rank = 0;
        bool flag = false;
    };
    Leaderboard board;              // status Ready; complete only when error is empty
    std::optional<OwnRank> rank;    // the player's own rank on board.level
    std::optional<GhostMetadata> ghost;  // a ghost offered for its level, fully read
    std::string error;
    bool ok() const { return error.empty(); }
};

struct RideAnswer {
    std::optional<LeaderboardAnswer> leaderboard;
    bool upload = false;  // the server wants the ride's ghost
    std::string error;    // a fault of the leaderboard's own is in leaderboard->error
    bool ok() const { return error.empty() && leaderboard && leaderboard->ok(); }
};

class LeaderboardReader {
public:
    using Json = nlohmann::ordered_json;
    static LeaderboardAnswer Read(const Json& info);
    static RideAnswer ReadRide(const Json& answer);
};

}  // namespace skarvel
