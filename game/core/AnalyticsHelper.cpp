/*
 * Turns each gain or loss of currency or items into an ItemEvent and passes it to the current
 * analytics service. The public methods differ in the item, its type and the acquisition type they
 * fill in, and share Event to build the record. Currency balances are read from GameManager during
 * the call, so a caller must change the wallet first for the event to carry the balance after the
 * change.
 */
#include "game/core/AnalyticsHelper.h"

#include "engine/services/AnalyticsService.h"
#include "game/core/GameManager.h"

namespace skarvel {

namespace {

// Item, item type, level and transaction are all text next to each other, so arguments in the
// wrong order would still compile.
ItemEvent Event(AcquisitionType type, const std::string& context, double amount, const std::string& item,
                double balance, const char* itemType, const std::string& level, const std::string& transaction) {
    ItemEvent e;
    e.acquisitionType = type;
    e.context = context;
    e.amount = amount;
    e.itemId = item;
    e.balance = balance;
    e.itemType = itemType;
    e.level = level;
    e.transaction = transaction;
    return e;
}

AcquisitionType TypeOf(bool premium) { return premium ? AcquisitionType::Premium : AcquisitionType::Soft; }

}  // namespace

void AnalyticsHelper::GemsAcquired(const std::string& context, double amount, const std::string& level,
                                   const std::string& transaction, bool premium) {
    // With 10 gems held and 5 granted, calling this after the grant reports amount 5 and balance
    // 15.
    AnalyticsService::Current().ItemAcquired(Event(TypeOf(premium), context, amount, ItemId::Gems, GameManager::gems(),
                                                   ItemType::Currency, level, transaction));
}

void AnalyticsHelper::CoinsAcquired(const std::string& context, double amount, const std::string& level,
                                    const std::string& transaction, bool premium) {
    AnalyticsService::Current().ItemAcquired(Event(TypeOf(premium), context, amount, ItemId::Coins,
                                                   GameManager::coins(), ItemType::Currency, level, transaction));
}

void AnalyticsHelper::GemsSpent(const std::string& context, double amount, const std::string& level,
                                const std::string& transaction) {
    // Spending is always reported as Soft, and the amount goes out as given, without a sign
    // change; ItemSpent alone marks the direction.
    AnalyticsService::Current().ItemSpent(Event(AcquisitionType::Soft, context, amount, ItemId::Gems,
                                                GameManager::gems(), ItemType::Currency, level, transaction));
}

void AnalyticsHelper::CoinsSpent(const std::string& context, double amount, const std::string& level,
                                 const std::string& transaction) {
    AnalyticsService::Current().ItemSpent(Event(AcquisitionType::Soft, context, amount, ItemId::Coins,
                                                GameManager::coins(), ItemType::Currency, level, transaction));
}

void AnalyticsHelper::ItemAcquired(const std::string& context, const std::string& itemId, const std::string& level,
                                   const std::string& transaction, bool /*premium*/) {
    // Items have no wallet, so each call reports an amount of 1 and a balance of 0.
    AnalyticsService::Current().ItemAcquired(
        Event(AcquisitionType::Soft, context, 1, itemId, 0, ItemType::Item, level, transaction));
}

void AnalyticsHelper::OtherAcquired(const std::string& context, const std::string& itemId, const std::string& level,
                                    const std::string& transaction) {
    AnalyticsService::Current().ItemAcquired(
        Event(AcquisitionType::Soft, context, 1, itemId, 0, ItemType::Other, level, transaction));
}

}  // namespace skarvel
