/*
 * Turns option text into checked values: whatever breaks a rule comes back as an empty optional,
 * and ParseUpgradeLevels puts each part of its list through ParseWhole.
 */
#include "apps/common/CommandLine.h"

#include <cerrno>
#include <cstdlib>

#include "engine/content/Resources.h"
#include "game/core/GameSettings.h"

namespace skarvel {

std::optional<long> ParseWhole(const std::string& text, long lo, long hi) {
    // strtol skips leading blanks and reads empty text as 0, so both are refused before it runs.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<std::array<int32_t, 4>> ParseUpgradeLevels(const std::string& text, int maxLevel, std::string* error) {
    std::array<int32_t, 4> out{};
    size_t n = 0, start = 0;
    bool ok = true;
    while (ok) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto v = ParseWhole(part, 1, maxLevel);
        // A fifth part fails here before out[4] could be written; a trailing comma yields an empty
        // part, which ParseWhole refuses.
        if (!v || n >= 4) ok = false;
        else out[n++] = int32_t(*v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (ok && n == 4) return out;
    if (error)
        *error = "--upgrades takes four upgrade levels from 1 to " + std::to_string(maxLevel) + ", such as 1,1,1,1 (got '" +
                 text + "')";
    return std::nullopt;
}

int UpgradeMaxLevel() {
    auto* s = Resources::Exists("GameSettings") ? Resources::Load<GameSettings>("GameSettings") : nullptr;
    // Missing settings or a level of zero or less give 11.
    return s && s->upgradeMaxLevel > 0 ? s->upgradeMaxLevel : 11;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

}  // namespace skarvel
