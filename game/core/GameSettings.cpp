/*
 * Maps a tier and level onto the flat price table and drops empty slots from the level order.
 */
#include "game/core/GameSettings.h"

#include "engine/content/Registry.h"

namespace skarvel {

const std::vector<int32_t> GameSettings::upgradePriceFactorsDefault = {1, 2, 4, 8, 16, 23, 30, 37, 44, 50};

int32_t GameSettings::UpgradePriceIndex(int32_t tier, int32_t level) {
    if (tier < 1 || tier > upgradePriceTierCount || level < 2 || level > upgradeLevelCount) return -1;
    // Tier 2, level 5 gives 1 * 19 + 3 = 22; the last pair, tier 4 and level 20, gives 75.
    return (tier - 1) * (upgradeLevelCount - 1) + (level - 2);
}

int32_t GameSettings::UpgradePrice(int32_t tier, int32_t level) const {
    int32_t i = UpgradePriceIndex(tier, level);
    if (i < 0 || size_t(i) >= upgradePrices.size()) return 0;
    return upgradePrices[size_t(i)];
}

std::vector<Level*> GameSettings::LevelList() const {
    std::vector<Level*> out;
    for (auto& l : levels)
        if (Level* p = l.get()) out.push_back(p);
    return out;
}

}  // namespace skarvel
