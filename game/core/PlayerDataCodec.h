#pragma once
// The profile file and its canonical JSON.
//
// The file holds one PlayerData object graph in MS-NRBF, exactly as .NET's BinaryFormatter
// writes the C# class: 18 members in declaration order, the score's members under their
// backing-field names, equal strings written once, one shared all-zero score. Reading takes
// files of any writer: any library name, plain score member names, missing members left at
// their defaults, unknown members ignored.
#include "engine/serialization/Nrbf.h"
#include "game/core/PlayerData.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel {

// The profile file as it stands, nulls and all: a null container, list item, upgrade array
// or score stays null here. Tools show and write this form, so that a dump says what the
// file holds and writing the dump gives the file's bytes back; the game reads the file as a
// PlayerData (PlayerDataCodec), which takes its defaults for the nulls.
struct PlayerDataRecord {
    template <class V>
    using Map = std::optional<StringMap<V>>;

    Guid guid;
    Guid deviceUuid;
    int64_t playerId = 0;
    std::optional<std::string> invite;
    std::optional<std::string> nick;
    bool premium = false;
    std::optional<std::string> country;
    bool underage = false;
    int32_t coins = 0;
    int32_t jams = 0;
    std::optional<std::vector<std::optional<std::string>>> unlockedVehicles;
    Map<std::optional<std::vector<int32_t>>> equippedUpgradeLevels;
    Map<std::optional<std::vector<int32_t>>> availableUpgradeLevels;
    Map<int32_t> bestDistances;
    Map<int64_t> totalDistances;
    Map<std::optional<PlayerData::Score>> bestScores;
    int64_t coinDoublerValidTimestamp = 0;
    int64_t lastFreeGiftTimestamp = 0;

    bool operator==(const PlayerDataRecord&) const = default;

    // Everything present, as the game stores a profile.
    static PlayerDataRecord Of(const PlayerData& data);
    // The profile the game makes of it: null containers empty, null list items dropped, a
    // null upgrade array empty, a null score NONE (the level is open).
    PlayerData ToPlayerData() const;
};

// The same four operations as PlayerDataCodec, on the file's own form.
class PlayerDataRecordCodec {
public:
    static std::optional<PlayerDataRecord> FromNrbf(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> ToNrbf(const PlayerDataRecord& record, std::string* error = nullptr);
    // FromNrbf's two readers. The direct one reads streams laid out as .NET writes the
    // profile's classes straight into the record and gives nullopt for anything else, which
    // the graph reader then reads (or explains why it cannot).
    static std::optional<PlayerDataRecord> FromNrbfDirect(std::span<const uint8_t> bytes, const nrbf::ReadLimits& limits = {});
    static std::optional<PlayerDataRecord> FromNrbfGraph(std::span<const uint8_t> bytes, std::string* error = nullptr);
    // ToNrbf's two writers: straight to the bytes, and through the object graph. They write
    // the same bytes.
    static std::optional<std::vector<uint8_t>> ToNrbfDirect(const PlayerDataRecord& record, std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> ToNrbfGraph(const PlayerDataRecord& record, std::string* error = nullptr);
    // Nulls as null.
    static std::string ToJson(const PlayerDataRecord& record);
    static std::optional<PlayerDataRecord> FromJson(const nlohmann::ordered_json& json, std::string* error = nullptr);
    static std::optional<PlayerDataRecord> FromJson(std::string_view text, std::string* error = nullptr);
};

class PlayerDataCodec {
public:
    static std::optional<PlayerData> FromNrbf(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> ToNrbf(const PlayerData& data, std::string* error = nullptr);

    // The file at path; nullopt when it is missing or not a profile.
    static std::optional<PlayerData> Load(const std::string& path, std::string* error = nullptr);
    // Replaces the file atomically.
    static bool Save(const std::string& path, const PlayerData& data, std::string* error = nullptr);

    // Canonical JSON text, final newline included.
    static std::string ToJson(const PlayerData& data);
    // Strict: "type" "PlayerData" and every member, nothing else. Null containers read as
    // empty ones, a null score as NONE.
    static std::optional<PlayerData> FromJson(const nlohmann::ordered_json& json, std::string* error = nullptr);
    static std::optional<PlayerData> FromJson(std::string_view text, std::string* error = nullptr);
};

}  // namespace skarvel
