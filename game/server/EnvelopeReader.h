#pragma once
// Reads the envelope every server answer may carry, and the player state inside it, into
// plain records: nothing is applied here (the server client's AnswerEffects does that).
//
// Reading stops at the first fault: a record holds what was read before it, in the order the
// keys are applied, and `error` names the fault (empty when the whole answer was read).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/serialization/Guid.h"
#include "engine/serialization/StringMap.h"
#include "game/core/PlayerData.h"
#include "game/core/Price.h"
#include "game/server/ServerTypes.h"

namespace skarvel {

// "profile": each member only when present; a present text member may be null (none).
struct ProfileAnswer {
    std::optional<Guid> uuid;
    std::optional<int64_t> playerId;
    std::optional<std::optional<std::string>> invite;
    std::optional<std::optional<std::string>> nick;
    std::optional<std::optional<std::string>> country;
    std::optional<int64_t> coinDoublerValid;
    bool complete = false;  // every present member read: the profile is saved
};

// "state": the player's whole state as the server keeps it.
struct StateAnswer {
    std::optional<int32_t> jams;
    std::optional<int32_t> coins;
    std::optional<StringMap<PlayerData::Score>> scores;  // only once the whole table was read
    // Vehicles in answer order with their upgrade levels (at most four) as far as they were read.
    std::vector<std::pair<std::string, std::vector<int32_t>>> vehicles;
    bool complete = false;
    std::string error;
};

// "levels": new level prices, and the ranks of the levels the player has scores on (only
// read when the answer carries no state).
struct LevelsAnswer {
    StringMap<Price> prices;
    std::vector<std::pair<std::string, std::pair<int32_t, bool>>> ranks;  // level -> rank, flag
};

struct Envelope {
    std::optional<ProfileAnswer> profile;
    // Applied key by key by RemoteConfiguration::Apply, which reads it.
    std::optional<nlohmann::ordered_json> configuration;
    std::optional<std::map<std::string, std::string>> accounts;  // provider -> id
    std::optional<StateAnswer> state;
    std::optional<LevelsAnswer> levels;  // only when the whole "levels" object was read
    std::optional<std::vector<Friend>> friends;
    std::optional<Update> update;
    std::optional<Message> message;
    std::string error;
    bool ok() const { return error.empty(); }
};

class EnvelopeReader {
public:
    using Json = nlohmann::ordered_json;
    // scoredLevels: the levels the player holds a best score on; only their ranks are read.
    static Envelope Read(const Json& answer, const std::set<std::string>& scoredLevels);
    static StateAnswer ReadState(const Json& state);
};

}  // namespace skarvel
