/*
 * Checks what the HUD controller does when a ride ends and when fuel is bought mid-ride. Tests
 * that need just the panels call Build(false), write ride results straight into the UIScript
 * fields and call GameDidEnd. Tests that touch racing time or the pause state use BuildRide, which
 * links a LevelManager. Ads go through the fixture's FakeAds, so their outcome is settled before
 * the call that showed them returns. Coin and gem totals live in GameManager, so the tests compare
 * them with a value read just beforehand or set their own.
 */
#include <gtest/gtest.h>

#include "game/core/GameManagerImpl.h"
#include "game/localization/Localization.h"
#include "tests/hud/HudFixture.h"

using namespace skarvel;
using hudtest::HudFixture;

namespace {

using GameOverTest = HudFixture;

TEST_F(GameOverTest, ReasonOfferAndBadges) {
    struct Case {
        const char* reason;
        int32_t coins;
        PlayerData::Score::Improvement improvement;
        int32_t offer;
    };
    using I = PlayerData::Score::Improvement;
    // The offer is the larger of the coins earned and 1000, except after "user", where it is 0:
    // 300 gives 1000, 1500 stays 1500, 0 gives 1000.
    for (const Case& c : {Case{"finish", 300, I::Time, 1000}, Case{"crash", 1500, I::Distance, 1500},
                          Case{"fuel", 0, I::None, 1000}, Case{"user", 300, I::Distance, 0}}) {
        SCOPED_TRACE(c.reason);
        // gtest runs SetUp and TearDown once per test, so the loop calls them by hand to give each
        // row a fresh engine and scratch folder.
        TearDown();
        SetUp();
        ads->ready = {MonetizationManager::PlacementDoubleEarnings};
        Build(false);
        Frame();
        ui->coins = c.coins;
        ui->meters = 42;
        ui->time = 12.34f;
        ui->improvement = c.improvement;
        ui->GameDidEnd(c.reason);
        EXPECT_TRUE(ui->gameEnded);
        EXPECT_FALSE(Shown(ui->hudPanel));
        EXPECT_TRUE(Shown(ui->gameOverPanel));
        EXPECT_EQ(ui->gameOverText->text(), Localization::GetText(std::string("gameover.reason.") + c.reason, true));
        EXPECT_EQ(ui->gameOverDistanceText->text(), "42" + Localization::GetText("abbr.m"));
        EXPECT_EQ(ui->gameOverCoinText->text(), std::to_string(c.coins));
        EXPECT_EQ(ui->rewardOffer, c.offer);
        // The label is written for a zero offer too: the "user" row expects "+0" on a button that
        // stays hidden.
        EXPECT_EQ(ui->rewardOfferText->text(), "+" + std::to_string(c.offer));
        EXPECT_EQ(Shown(ui->watchAdButton), c.offer > 0);
        EXPECT_EQ(Shown(ui->bestTimeBadge), c.improvement == I::Time);
        EXPECT_EQ(Shown(ui->bestDistanceBadge), c.improvement == I::Distance);
    }
}

TEST_F(GameOverTest, EveryEndReasonHasItsOwnText) {
    // The end reasons have their own texts (not the bare keys).
    for (const char* r : {"finish", "crash", "fuel", "user"})
        EXPECT_NE(Localization::GetText(std::string("gameover.reason.") + r), std::string("gameover.reason.") + r);
}

TEST_F(GameOverTest, DoubleEarningsHiddenWhenTheAdIsNotReadyAndCreditedOnceWhenWatched) {
    Build(false);
    Frame();
    ui->coins = 300;
    ui->GameDidEnd("finish");
    EXPECT_FALSE(Shown(ui->watchAdButton));

    // Read after GameDidEnd, so the differences below measure the ad reward alone.
    const int32_t before = GameManager::coins();
    // The ad becomes ready after the panel is up, and WatchAd is called directly because the
    // button is still hidden.
    ads->ready = {MonetizationManager::PlacementDoubleEarnings};
    ads->completes = false;
    ui->WatchAd();
    EXPECT_TRUE(Shown(ui->watchAdButton)) << "a skipped ad keeps the offer";
    EXPECT_EQ(GameManager::coins(), before);
    ads->completes = true;
    ui->WatchAd();
    EXPECT_FALSE(Shown(ui->watchAdButton));
    // 300 coins lie below the 1000 floor, so the credit is 1000, not 300.
    EXPECT_EQ(GameManager::coins(), before + 1000);
    EXPECT_TRUE(ui->rewardedText->object()->activeSelf());
    EXPECT_EQ(ui->rewardedText->text(), Localization::GetText("gameover.rewarded", true) + ": 1000");
}

TEST_F(GameOverTest, CoinDoublerCreditsOnceAcrossStateChanges) {
    Build(false);
    Frame();
    const int32_t before = GameManager::coins();
    ui->coins = 120;
    // Switched off beforehand, so the next check would catch GameDidEnd turning it on without an
    // active doubler.
    ui->doubledCoins->SetActive(false);
    ui->GameDidEnd("finish");
    EXPECT_FALSE(Shown(ui->doubledCoins));
    EXPECT_EQ(GameManager::coins(), before);
    // The doubler starts while the panel is up; the state changes several times.
    GameManager::instance().DoubleCoins = true;
    // Three rounds expose a repeated credit: it would add 360, while a single one adds 120 and
    // shows 120 * 2 = 240.
    for (int i = 0; i < 3; ++i) {
        GameManager::StateChanged();
        Frame();
    }
    EXPECT_TRUE(ui->coinDoublerApplied);
    EXPECT_TRUE(Shown(ui->doubledCoins));
    EXPECT_EQ(ui->doubledCoinsText->text(), "240");
    EXPECT_EQ(GameManager::coins(), before + 120);
}

TEST_F(GameOverTest, GemRefuelsCostFiveFifteenTwentyFiveAndAddTwoSeconds) {
    BuildRide();
    GameManager::SetGems(50);
    // The price rises by 10 with each purchase, so 5 + 15 + 25 = 45 of the 50 gems go and 5
    // remain.
    for (int expected : {5, 15, 25}) {
        SCOPED_TRACE(expected);
        const int32_t gems = GameManager::gems();
        const float t = lm->racingTime;
        EXPECT_EQ(ui->refuelGems, expected);
        ui->RefuelWithJams();
        EXPECT_EQ(GameManager::gems(), gems - expected);
        EXPECT_FLOAT_EQ(lm->racingTime, t + 2.0f);
    }
    EXPECT_EQ(GameManager::gems(), 5);
    // Not enough for the next (35): nothing spent, no refuel, the price stays.
    const float t = lm->racingTime;
    ui->RefuelWithJams();
    EXPECT_EQ(GameManager::gems(), 5);
    EXPECT_EQ(ui->refuelGems, 35);
    EXPECT_FLOAT_EQ(lm->racingTime, t);
}

TEST_F(GameOverTest, AdRefuelIsFreeOncePerRideAndResumes) {
    BuildRide();
    // With no gems at all, a refuel can only have come from the ad.
    GameManager::SetGems(0);
    ads->ready = {MonetizationManager::PlacementRefuel};
    ads->completes = false;
    float t = lm->racingTime;
    ui->RefuelWithAd();
    // A skipped ad adds no time and leaves the offer open, yet the ride still resumes.
    EXPECT_FALSE(lm->paused);
    EXPECT_TRUE(ui->refuelAds);
    EXPECT_FLOAT_EQ(lm->racingTime, t);
    ads->completes = true;
    ui->RefuelWithAd();
    EXPECT_FALSE(lm->paused);
    EXPECT_FALSE(ui->refuelAds);
    EXPECT_FLOAT_EQ(lm->racingTime, t + 2.0f);
    EXPECT_EQ(GameManager::gems(), 0);
    // The ad leaves the gem price at its first step.
    EXPECT_EQ(ui->refuelGems, 5);
}

TEST_F(GameOverTest, AfterAReplayNextLeadsToTheWorldViewWithoutTheNextLevelPanel) {
    BuildRide();
    GameManager::instance().replaying = true;
    ui->GiveUp();
    // The null level during a replay keeps the panel hidden, while the first argument still shows
    // the button.
    ui->ShowNext(true, GameManager::replaying() ? nullptr : GameManager::nextLevel());
    EXPECT_TRUE(Shown(ui->nextButton));
    EXPECT_FALSE(Shown(ui->nextLevelPanel));
    ui->Next();
    EXPECT_EQ(GameManager::menuTarget(), MenuTarget::World);
}

TEST_F(GameOverTest, PostRollOnlyWhenPacedAndReady) {
    // The ad is ready, so only the pacing can hold it back here.
    ads->ready = {MonetizationManager::PlacementEndOfLevelPostRoll};
    BuildRide();
    ui->GiveUp();
    ui->Exit();  // the default interval (-1) never paces an ad
    EXPECT_TRUE(ads->shown.empty());
    EXPECT_EQ(GameManager::menuTarget(), MenuTarget::Garage);
    EXPECT_FALSE(MonetizationManager::Pace(MonetizationManager::PlacementRefuel));
}

}  // namespace
