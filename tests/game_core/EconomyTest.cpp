/*
 * Checks how coins, gems, prices and progress move through GameManager when the player spends,
 * upgrades, buys levels and vehicles, or finishes a ride. The tests set balances through the
 * facade, act, and compare the new balances with the calls the fake server recorded, the events
 * analytics logged and what PlayerDataCodec reads back from disk. Reading the file matters because
 * memory and disk can differ. Amounts are picked so that rounding up to whole gems, refused
 * payments and the ends of integer ranges show in the numbers. Time is the fixture's own clock
 * value, which the tests move by hand.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/platform/Application.h"
#include "game/core/PlayerDataCodec.h"
#include "tests/game_core/GameCoreTesting.h"

namespace skarvel::testing {
namespace {

using Score = PlayerData::Score;

// Missing coins are bought in whole gems, rounded up, and the surplus stays with the player. With
// 50 coins to a gem, 30 coins against a price of 100 lack 70, so 2 gems give 100 and 30 + 100 -
// 100 leaves 30. A refused purchase must change neither balance.
TEST_F(GameCoreTest, SpendCoinsConvertsTheMissingCoinsFromGems) {
    server.config.coinsPerGem = 50;
    // spentCoins is the price less what the gems brought in, so it can be negative: a price of 20
    // paid with one gem reports 20 - 50 = -30.
    struct Case { int coins, gems, price; bool convert, ok; int coinsAfter, gemsAfter, spentGems, spentCoins; };
    for (const Case& c : {Case{30, 5, 100, true, true, 30, 3, 2, 0},   // 70 missing: 2 gems, 30 surplus
                          Case{10, 5, 20, true, true, 40, 4, 1, -30},  // 1 gem covers 10, 40 surplus
                          Case{10, 5, 20, false, false, 10, 5, 0, 0},
                          Case{30, 1, 100, true, false, 30, 1, 0, 0},  // not enough gems
                          Case{120, 0, 100, true, true, 20, 0, 0, 100}}) {
        GameManager::SetCoins(c.coins);
        GameManager::SetGems(c.gems);
        // Both start at zero because the refused cases expect zero, whether or not the callback
        // runs.
        int spentGems = 0, spentCoins = 0;
        bool ok = GameManager::SpendCoins(c.price, c.convert, false, [&](int32_t g, int32_t k) {
            spentGems = g;
            spentCoins = k;
        });
        EXPECT_EQ(ok, c.ok) << c.coins << "/" << c.price;
        EXPECT_EQ(GameManager::coins(), c.coinsAfter) << c.coins << "/" << c.price;
        EXPECT_EQ(GameManager::gems(), c.gemsAfter) << c.coins << "/" << c.price;
        EXPECT_EQ(spentGems, c.spentGems);
        EXPECT_EQ(spentCoins, c.spentCoins);
    }
    // The last case above left 20 coins, so converting 2 gems at 50 each gives the 120 expected
    // below. The one gem left then cannot pay a price of 2.
    GameManager::SetGems(3);
    EXPECT_TRUE(GameManager::ConvertGems(2));
    EXPECT_EQ(GameManager::gems(), 1);
    EXPECT_EQ(GameManager::coins(), 120);
    EXPECT_FALSE(GameManager::SpendGems(2, false));
}

// Prices scale with the vehicle's own price. For rusty at 800, level 2 costs 8, a hundredth of it,
// and level 11 costs 400, half of it. A vehicle priced at zero therefore has free upgrades even at
// level 11.
TEST_F(GameCoreTest, UpgradePricesFollowTheVehiclePriceAndTheFactors) {
    TestCar* rusty = Car(freeCar);
    EXPECT_EQ(GameManager::GetUpgradePrice(rusty, 0, 2), 8);
    EXPECT_EQ(GameManager::GetUpgradePrice(rusty, 3, 11), 400);
    TestCar* free = Car(MakeCar("free", 0));
    EXPECT_EQ(GameManager::GetUpgradePrice(free, 1, 11), 0);
    // A zero divider has to yield a price of 0 instead of a division by zero.
    settings->upgradePriceBaseDivider = 0;
    EXPECT_EQ(GameManager::GetUpgradePrice(rusty, 0, 5), 0);
}

// Two levels are kept per upgrade: the available one, which was paid for, and the equipped one,
// which is in use. Downgrading lowers just the equipped level, so going up again to a level
// already available costs nothing and tells the server nothing.
TEST_F(GameCoreTest, UpgradingPaysOnceAndADowngradedLevelComesBackForFree) {
    server.config.coinsPerGem = 750;
    TestCar* rusty = Car(freeCar);
    GameManager::SetCoins(100);
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("rusty", 2), 1);
    EXPECT_TRUE(GameManager::CanUpgrade(rusty, 2, 0));
    ASSERT_TRUE(GameManager::UpgradeVehicle(rusty, 2, false, std::string("tx-1")));
    EXPECT_EQ(GameManager::coins(), 92);
    EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("rusty", 2), 2);
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("rusty", 2), 2);
    // Read from disk to prove that a paid upgrade is saved at once. The other three upgrades stay
    // at level 1.
    EXPECT_EQ(PlayerDataCodec::Load(dataFile())->equippedUpgradeLevels.at("rusty"), (std::vector<int32_t>{1, 1, 2, 1}));
    // The recorded words are vehicle, upgrade, new level, gems, coins: upgrade 2 went to level 2
    // for no gems and 8 coins.
    EXPECT_EQ(server.calls.back(), "BuyUpgrade rusty 2 2 0 8");
    EXPECT_EQ(analytics, (std::vector<std::string>{"spent Upgrade Coins 8 balance 92",
                                                   "acquired Upgrade rusty upgrade2 2 1 Item"}));

    EXPECT_TRUE(GameManager::DowngradeVehicle("rusty", 2));
    EXPECT_TRUE(GameManager::IsUpgradeUnlocked("rusty", 2));
    EXPECT_FALSE(GameManager::DowngradeVehicle("rusty", 2));  // already at 1
    // The count is taken before the free upgrade, so that an unchanged size proves no purchase was
    // sent.
    size_t calls = server.calls.size();
    ASSERT_TRUE(GameManager::UpgradeVehicle(rusty, 2, false));
    EXPECT_EQ(GameManager::coins(), 92);
    EXPECT_EQ(server.calls.size(), calls);
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("rusty", 2), 2);
    // Re-equipping does not save.
    GameManager::DowngradeVehicle("rusty", 2);
    // This save puts level 1 on disk. The upgrade after it raises the level in memory, and the
    // file still reading 1 shows that re-equipping did not write.
    GameManager::Save();
    ASSERT_TRUE(GameManager::UpgradeVehicle(rusty, 2, false));
    EXPECT_EQ(PlayerDataCodec::Load(dataFile())->equippedUpgradeLevels.at("rusty")[2], 1);

    // Too poor, and at the top.
    GameManager::SetCoins(0);
    // Gems are emptied as well, otherwise they could be converted to cover the missing coins.
    GameManager::SetGems(0);
    EXPECT_FALSE(GameManager::CanUpgrade(rusty, 2, 0));
    EXPECT_FALSE(GameManager::UpgradeVehicle(rusty, 2, true));
    // Both levels go to 11, the top, and the 100000 coins rule out price as the reason for the
    // refusals. CanUpgradeAny still holds because other upgrades are below the top.
    GameManager::SetAvailableUpgradeLevel("rusty", 1, 11);
    GameManager::SetUpgradeLevel("rusty", 1, 11, false);
    GameManager::SetCoins(100000);
    EXPECT_FALSE(GameManager::CanUpgrade(rusty, 1, 0));
    EXPECT_FALSE(GameManager::UpgradeVehicle(rusty, 1, true));
    EXPECT_TRUE(GameManager::CanUpgradeAny(rusty));
}

// An entry in the best scores means the level is open, and its Completed flag decides whether it
// is passed over. Here C has an entry while B before it is not completed, which counts as
// reordered.
TEST_F(GameCoreTest, TheNextLevelIsTheFirstNotCompleted) {
    GameManager::SetBestScores({{"A", Score(1, true, 500, 30)}, {"B", Score(0.5f, false, 200, 20)}, {"C", Score()}});
    EXPECT_EQ(GameManager::nextLevel(), levels[1]);
    EXPECT_TRUE(GameManager::LevelsReordered());
    GameManager::SetBestScores({{"A", Score(1, true, 500, 30)}});
    EXPECT_EQ(GameManager::nextLevel(), levels[1]);
    EXPECT_FALSE(GameManager::LevelsReordered());
    EXPECT_EQ(GameManager::GetBestScore("B"), Score::NONE);  // opened
    EXPECT_FALSE(GameManager::GetBestScore("C"));
    // With everything completed there is no next level, so callers must expect null. LastLevel
    // still gives C.
    GameManager::SetBestScores({{"A", Score(1, true, 1, 1)}, {"B", Score(1, true, 1, 1)}, {"C", Score(1, true, 1, 1)}});
    EXPECT_EQ(GameManager::nextLevel(), nullptr);
    EXPECT_EQ(GameManager::LastLevel(), levels[2]);
}

// A price may name both currencies. C costs 4 gems or 500 coins, and with 10 gems in hand the gems
// pay: 10 - 4 = 6 while the coins stay at 1000.
TEST_F(GameCoreTest, BuyingALevelPaysGemsFirstAndOpensIt) {
    GameManager::SetGems(10);
    GameManager::SetCoins(1000);
    EXPECT_FALSE(GameManager::BuyLevel(levels[2]));  // no price from the server
    GameManager::SetLevelPrices({{"C", Price(4, 0, 500, std::nullopt)}, {"B", Price(0, 0, 300, std::nullopt)}});
    ASSERT_TRUE(GameManager::BuyLevel(levels[2]));
    EXPECT_EQ(GameManager::gems(), 6);
    EXPECT_EQ(GameManager::coins(), 1000);
    // A bought level is stored as an empty score, which is how it is marked open without having
    // been ridden.
    EXPECT_EQ(GameManager::GetBestScore("C"), Score());
    EXPECT_FALSE(GameManager::GetLevelPrice(levels[1]));  // all prices cleared
    EXPECT_EQ(server.calls.back(), "BuyLevel C 4 500");
    EXPECT_TRUE(PlayerDataCodec::Load(dataFile())->bestScores.count("C") == 1);
    // The purchase of C dropped B's price too, so it has to be set again. At 3000 it is beyond the
    // 1000 coins held.
    GameManager::SetLevelPrices({{"B", Price(0, 0, 3000, std::nullopt)}});
    EXPECT_FALSE(GameManager::BuyLevel(levels[1]));
    EXPECT_EQ(GameManager::coins(), 1000);
}

// There are two paths. A vehicle paid with coins is charged, unlocked and reported in the same
// call, while one priced in gems is neither charged nor unlocked until the server's completion
// says yes.
TEST_F(GameCoreTest, CoinVehiclesArePaidAtOnceGemVehiclesWhenTheServerAgrees) {
    server.config.coinsPerGem = 100;
    TestCar* truck = Car(MakeCar("truck", 1000));
    GameManager::SetCoins(950);
    GameManager::SetGems(1);
    std::vector<std::string> seen;
    ASSERT_TRUE(GameManager::UnlockVehicle(truck, true, std::string("tx"), {}, [&](bool ok) { seen.push_back(ok ? "after ok" : "after fail"); }));
    EXPECT_EQ(GameManager::coins(), 50);  // 1 gem for the 50 missing, 50 surplus
    EXPECT_EQ(GameManager::gems(), 0);
    EXPECT_TRUE(GameManager::IsVehicleUnlocked("truck"));
    EXPECT_EQ(server.calls.back(), "BuyVehicle truck 1 900");
    EXPECT_EQ(seen, std::vector<std::string>{"after ok"});
    EXPECT_EQ(analytics, (std::vector<std::string>{"spent Vehicle Gems 1 balance 0", "spent Vehicle Coins 900 balance 50",
                                                   "acquired Vehicle truck 1 Item"}));
    // Owned already: succeeds without paying.
    EXPECT_TRUE(GameManager::UnlockVehicle(truck, false));
    EXPECT_EQ(GameManager::coins(), 50);

    // The second price argument is in gems, so jet costs 5 and a balance of 4 is refused.
    TestCar* jet = Car(MakeCar("jet", 0, 5));
    GameManager::SetGems(4);
    EXPECT_FALSE(GameManager::UnlockVehicle(jet, true));
    GameManager::SetGems(8);
    seen.clear();
    ASSERT_TRUE(GameManager::UnlockVehicle(jet, true, std::nullopt, [&] { seen.push_back("before"); },
                                           [&](bool ok) { seen.push_back(ok ? "after ok" : "after fail"); }));
    EXPECT_EQ(GameManager::gems(), 8);  // nothing paid before the answer
    // Exactly one completion is waiting, so the truck purchase before it handed none to the
    // server.
    ASSERT_EQ(server.pending.size(), 1u);
    server.pending[0](false);
    EXPECT_EQ(GameManager::gems(), 8);
    EXPECT_FALSE(GameManager::IsVehicleUnlocked("jet"));
    // This retry passes no callbacks, which is why the list of seen events stops at the failed
    // attempt.
    GameManager::UnlockVehicle(jet, true);
    // The fake keeps answered completions in its list, so the second attempt sits at index 1.
    // Agreement takes the 5 gems: 8 - 5 = 3.
    server.pending[1](true);
    EXPECT_EQ(GameManager::gems(), 3);
    EXPECT_TRUE(GameManager::IsVehicleUnlocked("jet"));
    EXPECT_EQ(seen, (std::vector<std::string>{"before", "after fail"}));
    EXPECT_EQ(PlayerDataCodec::Load(dataFile())->unlockedVehicles, (std::vector<std::string>{"rusty", "truck", "jet"}));

    // The last argument is the early access price in gems. The 3 gems left over do not reach 6, so
    // the first attempt fails.
    TestCar* soon = Car(MakeCar("soon", 0, 0, 6));
    EXPECT_FALSE(GameManager::UnlockEarlyAccessVehicle(soon));
    GameManager::SetGems(6);
    bool result = false;
    ASSERT_TRUE(GameManager::UnlockEarlyAccessVehicle(soon, [&](bool ok) { result = ok; }));
    EXPECT_EQ(server.calls.back(), "BuyVehicle soon 6 0");
    server.pending.back()(true);
    EXPECT_TRUE(result);
    EXPECT_EQ(GameManager::gems(), 0);
    EXPECT_TRUE(GameManager::IsVehicleUnlocked("soon"));
}

TEST_F(GameCoreTest, OnATVEveryVehicleIsOwned) {
    Settings::Override("tv", "true");
    AndroidHelper::Reset();
    TestCar* truck = Car(MakeCar("truck", 1000));
    GameManager::SetCoins(0);
    EXPECT_TRUE(GameManager::IsVehicleUnlocked("truck"));
    EXPECT_TRUE(GameManager::UnlockVehicle(truck, false));
    // Ownership on a TV is answered without touching the stored list, which still names the free
    // vehicle alone.
    EXPECT_EQ(GameManager::unlockedVehicles(), std::vector<std::string>{"rusty"});
}

// Each save adds its coins and distance to the totals, whatever the score: 10 + 25 + 5 + 0 = 40
// coins and 100 + 100 + 90 = 290 in distance. The best score changes only on improvement, and at
// an equal distance the shorter time of 18 beats 20.
TEST_F(GameCoreTest, SavingARideKeepsTheBestScoreAndTotals) {
    GameManager::SelectVehicle(freeCar);
    GameManager::SelectLevel(levels[0]);
    GameManager::SetCoins(10);
    Guid ride = Utility::NewGuid();
    EXPECT_EQ(GameManager::SaveRide(ride, "crash", 25, Score(0.4f, false, 100, 20)), Score::Improvement::Distance);
    EXPECT_EQ(GameManager::SaveRide(ride, "finish", 5, Score(1, true, 100, 18)), Score::Improvement::Time);
    EXPECT_EQ(GameManager::SaveRide(ride, "user", 0, Score(0.2f, false, 90, 5)), Score::Improvement::None);
    EXPECT_EQ(GameManager::coins(), 40);
    EXPECT_EQ(GameManager::GetBestScore()->Time, 18);
    EXPECT_EQ(GameManager::nextLevel(), levels[1]);  // A is completed now
    EXPECT_EQ(GameManager::GetTotalDistance(), 290);
    EXPECT_EQ(GameManager::GetTotalDistance("truck"), 0);
    auto onDisk = PlayerDataCodec::Load(dataFile());
    EXPECT_EQ(onDisk->totalDistances.at("rusty"), 290);
    EXPECT_TRUE(onDisk->bestScores.at("A").Completed);
    // The server is sent this ride's own distance and coins, not the best score.
    EXPECT_EQ(server.calls.back(), "SendRide forest A rusty user 90 0");
}

TEST_F(GameCoreTest, RideTotalsStopAtTheEndsOfTheirRange) {
    // Stored values may be anywhere in their range (a .NET profile holds Int64 max).
    GameManager::SelectVehicle(freeCar);
    GameManager::SelectLevel(levels[0]);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    constexpr int32_t kCoinsMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int64_t total;
        int32_t distance;
        int64_t expected;
    };
    // Sums stop at the limits instead of wrapping. Adding 100 to kMax - 10 would pass the end and
    // is held at kMax, whereas kMax - 100 lands on it exactly. Likewise kMin + 2 - 5 is held at
    // kMin.
    const Case cases[] = {
        {kMax, 100, kMax},
        {kMax - 10, 100, kMax},
        {kMax - 100, 100, kMax},
        {kMin, -5, kMin},  // a distance below zero from a damaged ride
        {kMin + 2, -5, kMin},
        {1000, -5, 995},
    };
    for (const Case& c : cases) {
        // Values are written straight into the player data, as if loaded from a file. The coins
        // sit 3 below their limit, so the ride's 25 must stop there too.
        gm().playerData.totalDistances["rusty"] = c.total;
        gm().playerData.coins = kCoinsMax - 3;
        GameManager::SaveRide(Utility::NewGuid(), "crash", 25, Score(0.1f, false, c.distance, 9));
        EXPECT_EQ(GameManager::GetTotalDistance(), c.expected) << c.total << " + " << c.distance;
        EXPECT_EQ(PlayerDataCodec::Load(dataFile())->totalDistances.at("rusty"), c.expected);
        EXPECT_EQ(GameManager::coins(), kCoinsMax);
    }

    // Timestamps from the file at the ends of the range give no wrapped wait times.
    server.config.freeGiftInterval = 3600;
    gm().playerData.lastFreeGiftTimestamp = kMax;
    // The timestamp plus the interval is held at kMax before the current time is taken off.
    EXPECT_EQ(GameManager::freeGiftWaitTime(), kMax - now);
    gm().playerData.lastFreeGiftTimestamp = kMin;
    EXPECT_EQ(GameManager::freeGiftWaitTime(), 0);
    gm().playerData.coinDoublerValidTimestamp = kMin;
    EXPECT_EQ(GameManager::CoinDoublerValidTime(), 0);
    gm().playerData.coinDoublerValidTimestamp = kMax;
    // With a clock below zero, kMax - (-100) would overflow, so the result has to stop at kMax.
    now = -100;
    EXPECT_EQ(GameManager::CoinDoublerValidTime(), kMax);
}

// A gift stamps the current time, and the wait counts down from the interval: 3600, then 600 after
// 3000 seconds, then 0 once 4000 have passed, not -400.
TEST_F(GameCoreTest, FreeGiftAndCoinDoublerCountDown) {
    server.config.freeGiftInterval = 3600;
    EXPECT_EQ(GameManager::freeGiftWaitTime(), 0);
    GameManager::ConsumeFreeGift(3);
    EXPECT_EQ(GameManager::gems(), 3);
    EXPECT_EQ(GameManager::freeGiftWaitTime(), 3600);
    now += 3000;
    EXPECT_EQ(GameManager::freeGiftWaitTime(), 600);
    now += 1000;
    EXPECT_EQ(GameManager::freeGiftWaitTime(), 0);
    EXPECT_EQ(PlayerDataCodec::Load(dataFile())->lastFreeGiftTimestamp, now - 4000);

    EXPECT_EQ(GameManager::CoinDoublerValidTime(), 0);
    GameManager::SetCoinDoublerValidTimestamp(now + 90);
    EXPECT_EQ(GameManager::CoinDoublerValidTime(), 90);
    // DoubleCoins is a flag apart from the valid time. It turns on when a state notification is
    // delivered by a frame, so setting the timestamp is not enough.
    EXPECT_FALSE(GameManager::DoubleCoins());
    GameManager::StateChanged();
    Frame();
    EXPECT_TRUE(GameManager::DoubleCoins());
    now += 100;
    GameManager::StateChanged();
    Frame();
    EXPECT_TRUE(GameManager::DoubleCoins());  // the notification never clears it
    // The doubler ran out 10 seconds ago, 90 against 100, yet the flag drops only here, when the
    // game is restarted.
    GameManager::RestartGame();
    EXPECT_FALSE(GameManager::DoubleCoins());
}

}  // namespace
}  // namespace skarvel::testing
