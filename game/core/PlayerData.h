#pragma once
// The player profile: everything the game keeps about the player between runs. It is stored
// whole in the file "data" (see PlayerDataCodec).
#include "engine/serialization/Guid.h"
#include "engine/serialization/StringMap.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarvel {

class PlayerData {
public:
    // The best score of one level.
    class Score {
    public:
        static constexpr const char* ProgressKey = "progress";
        static constexpr const char* CompletedKey = "completed";
        static constexpr const char* DistanceKey = "distance";
        static constexpr const char* TimeKey = "time";
        static constexpr const char* RankKey = "rank";
        static constexpr const char* FlagKey = "flag";

        // What a ride improved over the previous best.
        enum class Improvement { None = 0, Time = 1, Distance = 2 };

        // All zero: marks a level as open without a score.
        static const Score NONE;

        float Progress = 0.0f;  // share of the level driven, 0 to 1
        bool Completed = false;
        int32_t Distance = 0;   // metres
        float Time = 0.0f;      // seconds
        int32_t Rank = 0;       // leaderboard rank from the server; 0 when unknown
        bool Flag = false;      // server flag

        Score() = default;
        Score(float progress, bool completed, int32_t distance, float time);
        // From a server JSON object: "progress" (a double or an integer), "completed" (a bool),
        // "distance" (an integer), "time" (a double), then UpdateRank. Anything missing or of
        // another kind reads as 0 or false.
        explicit Score(const nlohmann::ordered_json& values);

        // Rank = "rank" (an integer) or 0, Flag = "flag" (a bool) or false.
        void UpdateRank(const nlohmann::ordered_json& values);
        // {"progress", "completed", "distance", "time"}; rank and flag stay out.
        nlohmann::ordered_json ToDictionary() const;
        // 1 when this score is the better one: the longer distance, then the shorter time.
        int CompareTo(const Score& other) const;
        // What this score improves over previous (nullptr: there was none).
        Improvement GetImprovement(const Score* previous) const;
        std::string ToString() const;
        // Every field equal, floats by their bits (so NONE is exactly the all-zero score).
        bool SameAs(const Score& other) const;

        bool operator==(const Score&) const = default;
    };

    // Containers are never null: a new profile starts with them empty, and a file that has a
    // null container reads as an empty one.
    Guid guid;
    Guid deviceUuid;
    int64_t playerId = 0;
    std::optional<std::string> invite;
    std::optional<std::string> nick;
    bool premium = false;
    std::optional<std::string> country;
    bool underage = false;
    int32_t coins = 0;
    int32_t jams = 0;  // gems
    std::vector<std::string> unlockedVehicles;
    StringMap<std::vector<int32_t>> equippedUpgradeLevels;
    StringMap<std::vector<int32_t>> availableUpgradeLevels;
    StringMap<int32_t> bestDistances;
    StringMap<int64_t> totalDistances;
    StringMap<Score> bestScores;
    int64_t coinDoublerValidTimestamp = 0;  // Unix seconds
    int64_t lastFreeGiftTimestamp = 0;      // Unix seconds

    bool operator==(const PlayerData&) const = default;
};

}  // namespace skarvel
