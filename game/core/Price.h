#pragma once
// A price or an amount: gems, gems shown with a plus marker, coins, a ready-made price text.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace skarvel {

struct Price {
    int32_t Gems = 0;
    int32_t GemsPlus = 0;  // shown with a plus marker when Gems is 0
    int32_t Coins = 0;
    std::optional<std::string> Cash;  // shown when there is no gem or coin amount

    Price() = default;
    Price(int32_t gems, int32_t gemsPlus, int32_t coins, std::optional<std::string> cash)
        : Gems(gems), GemsPlus(gemsPlus), Coins(coins), Cash(std::move(cash)) {}
    // From a server object: Gems from "gems", or "jams" without it; Coins from "coins"; a
    // missing key reads as 0.
    explicit Price(const nlohmann::ordered_json& values);

    bool operator==(const Price&) const = default;
};

}  // namespace skarvel
