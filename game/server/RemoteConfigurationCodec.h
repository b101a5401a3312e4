#pragma once
// The remote configuration cache file and its canonical JSON. The file holds one
// RemoteConfiguration object graph in MS-NRBF as .NET's BinaryFormatter writes it.
#include "game/server/RemoteConfiguration.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel {

class RemoteConfigurationCodec {
public:
    static std::optional<RemoteConfiguration> FromNrbf(std::span<const uint8_t> bytes, std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> ToNrbf(const RemoteConfiguration& data, std::string* error = nullptr);

    static std::optional<RemoteConfiguration> Load(const std::string& path, std::string* error = nullptr);
    // Replaces the file atomically.
    static bool Save(const std::string& path, const RemoteConfiguration& data, std::string* error = nullptr);

    static std::string ToJson(const RemoteConfiguration& data);
    // Strict: "type" "RemoteConfiguration" and every member, nothing else.
    static std::optional<RemoteConfiguration> FromJson(const nlohmann::ordered_json& json, std::string* error = nullptr);
    static std::optional<RemoteConfiguration> FromJson(std::string_view text, std::string* error = nullptr);
};

}  // namespace skarvel
