#pragma once
// The ghost metadata file and its canonical JSON. The file holds one GhostMetadata object
// graph in MS-NRBF as .NET's BinaryFormatter writes it; reading takes any library name.
#include "game/ghosts/GhostMetadata.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel {

class GhostMetadataCodec {
public:
    static std::optional<GhostMetadata> FromNrbf(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> ToNrbf(const GhostMetadata& data, std::string* error = nullptr);

    static std::optional<GhostMetadata> Load(const std::string& path, std::string* error = nullptr);
    // Replaces the file atomically.
    static bool Save(const std::string& path, const GhostMetadata& data, std::string* error = nullptr);

    static std::string ToJson(const GhostMetadata& data);
    // Strict: "type" "GhostMetadata" and every member, nothing else.
    static std::optional<GhostMetadata> FromJson(const nlohmann::ordered_json& json, std::string* error = nullptr);
    static std::optional<GhostMetadata> FromJson(std::string_view text, std::string* error = nullptr);
};

}  // namespace skarvel
