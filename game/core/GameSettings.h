#pragma once
// The game's design-time settings: the level order, the free vehicle, upgrade pricing.
// Loaded from the resource "GameSettings".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/Record.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/core/Level.h"

namespace skarvel {

class GameSettings : public Record {
public:
    static constexpr const char* file = "GameSettings";
    static constexpr int32_t upgradePriceTierCount = 4;
    static constexpr int32_t upgradeLevelCount = 20;
    // The expected factors of upgrade levels 2 to 11.
    static const std::vector<int32_t> upgradePriceFactorsDefault;

    Ref<Object> freeVehicle;          // the vehicle template every profile owns
    std::vector<Ref<Level>> levels;   // all levels in play order
    int32_t upgradeMaxLevel = 11;
    // Price factor of upgrade levels 2 to upgradeMaxLevel, indexed by level - 2.
    std::vector<int32_t> upgradePriceFactors = upgradePriceFactorsDefault;
    int32_t upgradePriceBaseDivider = 100;  // vehicle coin price / this = upgrade base price
    // Tier table (4 tiers x 19 levels); kept with the settings, the economy does not read it.
    std::vector<int32_t> upgradePrices = std::vector<int32_t>(upgradePriceTierCount * (upgradeLevelCount - 1), 0);

    template <class V> void Fields(V& v) {
        v("freeVehicle", freeVehicle);
        v("levels", levels);
        v("upgradeMaxLevel", upgradeMaxLevel);
        v("upgradePriceFactors", upgradePriceFactors);
        v("upgradePriceBaseDivider", upgradePriceBaseDivider);
        v("upgradePrices", upgradePrices);
    }

    // -1 when tier is outside 1..4 or level outside 2..20, else (tier - 1) * 19 + level - 2.
    static int32_t UpgradePriceIndex(int32_t tier, int32_t level);
    // The tier table's price, 0 for an index of -1 (or beyond a short table).
    int32_t UpgradePrice(int32_t tier, int32_t level) const;

    // The levels that are set, in order (content may leave a slot empty).
    std::vector<Level*> LevelList() const;
};

}  // namespace skarvel
