#pragma once
// Who drove a stored ghost and how far and fast: the record of the file "<level>.meta" beside
// each ghost. Only the stored members are here; the store derives the avatar's background
// colour from avatarBackgroundColorStore (red, green, blue) when it has three values.
#include "engine/core/Math.h"
#include "engine/serialization/Guid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarvel {

struct GhostMetadata {
    std::optional<std::string> level;  // the key of the store
    Guid ride;
    std::optional<std::string> url;    // server rides only
    bool personalBest = false;
    std::optional<std::string> nick;   // server rides only
    std::optional<std::string> id;     // server rides only
    int32_t distance = 0;              // metres
    float time = 0.0f;                 // seconds
    float progress = 0.0f;             // 0 to 1
    std::optional<std::string> avatarUrl;
    std::optional<std::vector<float>> avatarBackgroundColorStore;
    // Not stored as such: the store writes it into avatarBackgroundColorStore before saving and
    // reads it back from there.
    Color avatarBackgroundColor{0, 0, 0, 0};

    void SetAvatarUrl(const std::string& u) { avatarUrl = u; }
    void SetAvatarBackgroundColor(const Color& c) { avatarBackgroundColor = c; }

    bool operator==(const GhostMetadata&) const = default;
};

}  // namespace skarvel
