#pragma once
// Settings the game server tunes without a release: starting balances, the gem-to-coin rate,
// gifts, ad pacing, rating prompts, the tutorial switch, per-level coin budgets. The record
// starts with the compiled-in defaults; the copy cached in the file "remote_configuration"
// overrides them when the same application version wrote it; the server's answers override
// both.
#include "engine/serialization/StringMap.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace skarvel {

class RemoteConfiguration {
public:
    std::optional<std::string> version;  // the application version that saved the cache
    int32_t gemsInitial = 0;
    int32_t coinsInitial = 0;
    int32_t coinsPerGem = 750;
    int32_t adsGameOverReward = 1000;
    int32_t freeGiftInterval = 14400;  // seconds
    int32_t freeGift = 3;              // gems
    bool ratingAsk = false;
    int32_t ratingThreshold = 5;
    int32_t refuelGems = 5;
    bool tutorialEnabled = false;
    bool sneakPeek = false;
    bool fuelDisabled = false;
    int32_t postRollInterval = -1;     // negative: no end-of-level ads
    std::optional<StringMap<int32_t>> levelCoins;
    // Where the settings screen sends the player: the support mail address, the site whose
    // "privacy.html" is the privacy page, and the game's store page. Sent by the server only
    // (none: the game's own settings decide); not part of the cache file, whose members are fixed.
    std::optional<std::string> supportMail;
    std::optional<std::string> privacySite;
    std::optional<std::string> storePage;

    // The level's entry of levelCoins, else 0.
    int32_t GetLevelCoins(const std::string& level) const;
    // Gems that cover `coins`: the quotient by coinsPerGem, rounded up. Inline, like
    // ConvertToCoins, so that game/core (which game/server links) applies the same rules.
    int32_t ConvertToGems(int32_t coins) const {
        // A cache file could hold a rate of 0 or less; no number of gems covers coins then.
        if (coinsPerGem <= 0) return coins > 0 ? std::numeric_limits<int32_t>::max() : 0;
        int32_t gems = coins / coinsPerGem;
        return coins % coinsPerGem > 0 ? gems + 1 : gems;
    }
    // The coins `gems` are worth, held to the Int32 range.
    int32_t ConvertToCoins(int32_t gems) const {
        int64_t coins = int64_t{gems} * coinsPerGem;
        return static_cast<int32_t>(std::clamp<int64_t>(coins, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }

    // Applies a server answer's "configuration" object, key by key in a fixed order. Only the
    // keys the server may tune are read ("adsGameOverReward", "freeGiftInterval", "freeGift",
    // "ratingAsk", "ratingThreshold", "postRollInterval", "tutorialEnabled", "levelCoins");
    // the others are ignored. Numbers and bools are read leniently; "levelCoins" is an
    // object of integers that replaces the whole map. On an error the keys before it stay
    // applied and the rest are not. The link addresses ("supportMail", "privacySite",
    // "storePage") come last and are taken only as non-empty texts; any other value unsets the
    // link and is no error, so a mistyped link never costs the rest of an answer.
    bool Apply(const nlohmann::ordered_json& configuration, std::string* error = nullptr);

    // A cached record counts only when the running application version wrote it.
    bool IsCacheFor(std::string_view appVersion) const;

    // The cached record at path when it is readable and was written by appVersion, else the
    // defaults; `problem` says why the cache was not taken.
    static RemoteConfiguration LoadCache(const std::string& path, std::string_view appVersion,
                                         std::string* problem = nullptr);
    // Stamps the record with appVersion and writes the cache file atomically.
    bool SaveCache(const std::string& path, std::string_view appVersion, std::string* error = nullptr);

    bool operator==(const RemoteConfiguration&) const = default;
};

}  // namespace skarvel
