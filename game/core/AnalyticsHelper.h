/*
 * Offers stateless calls for reporting gains and losses, with the fixed texts that go into the
 * events. The currency methods choose their own item id and type, so a caller supplies the
 * context, amount, level and transaction. The item methods take the id from the caller instead and
 * have no amount.
 */
#pragma once
// Currency and item movements reported to the analytics service, each with the balance after
// the change where a currency is involved.
#include <string>

namespace skarvel {

class AnalyticsHelper {
public:
    // Ready-made values for the context argument. The methods take any string, so these constants
    // keep the wording the same between callers.
    struct Context {
        static constexpr const char* CoinDoubler = "Coin Doubler";
        static constexpr const char* FreeGift = "Free Gift";
        static constexpr const char* DeveloperGift = "Developer Gift";
        static constexpr const char* Refuel = "Refuel";
        static constexpr const char* RewardedAd = "Rewarded Ad";
        static constexpr const char* Ride = "Ride";
        static constexpr const char* Vehicle = "Vehicle";
        static constexpr const char* Update = "Update";
        static constexpr const char* Upgrade = "Upgrade";
    };
    // Coins and Gems are filled in by the matching currency methods.
    struct ItemId {
        static constexpr const char* Coins = "Coins";
        static constexpr const char* Gems = "Gems";
        static constexpr const char* Refuel = "Refuel";
    };
    // The called method settles the type: Currency for coins and gems, Item for ItemAcquired,
    // Other for OtherAcquired.
    struct ItemType {
        static constexpr const char* Currency = "Currency";
        static constexpr const char* Item = "Item";
        static constexpr const char* Other = "Other";
    };

    // premium selects the Premium acquisition type, otherwise Soft is reported.
    static void GemsAcquired(const std::string& context, double amount, const std::string& level,
                             const std::string& transaction, bool premium);
    static void CoinsAcquired(const std::string& context, double amount, const std::string& level,
                              const std::string& transaction, bool premium);
    // There is no premium flag here, as spending is reported as Soft.
    static void GemsSpent(const std::string& context, double amount, const std::string& level,
                          const std::string& transaction);
    static void CoinsSpent(const std::string& context, double amount, const std::string& level,
                           const std::string& transaction);
    // premium is not used: items are always soft acquisitions.
    static void ItemAcquired(const std::string& context, const std::string& itemId, const std::string& level,
                             const std::string& transaction, bool premium = false);
    static void OtherAcquired(const std::string& context, const std::string& itemId, const std::string& level,
                              const std::string& transaction);
};

}  // namespace skarvel
