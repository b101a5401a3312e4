#pragma once
// The profile file and its canonical JSON.
//
// The file holds one PlayerData object graph in MS-NRBF, exactly as .NET's BinaryFormatter
// writes the C# class: 18 members in declaration order, the score's members under their
// backing-field names, equal strings written once, one shared all-zero score. Reading takes
// files of any writer: any library name, plain score member names, missing members left at
// their defaults, unknown members ignored.
#include "game/core/PlayerData.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel {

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
