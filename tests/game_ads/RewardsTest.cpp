// The end-of-ride offers paid by the house ads: double earnings, the refuel, the post-roll on
// the way out, and the sound around them.
#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"
#include "engine/content/Resources.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManagerImpl.h"
#include "tests/game_ads/AdsFixture.h"

using namespace skarvel;
using adstest::AdsFixture;

namespace {

using AdRewards = AdsFixture;

// Closes the ad on screen after `seconds` of it and lets its result come back.
#define WATCH_FOR(seconds)                                   \
    do {                                                    \
        Frame();                                            \
        ASSERT_TRUE(AdOnScreen());                          \
        Frames(int((seconds) / 0.02f));                     \
        CloseAd();                                          \
        Frames(2);                                          \
    } while (0)

TEST_F(AdRewards, DoubleEarningsPaysTheRideOnceMoreForAWatchedAdAndNothingOtherwise) {
    Build(false);
    UseHouseAds();
    Frame();
    const int32_t before = GameManager::coins();
    ui->coins = 1500;  // more than the configured offer: the offer is the ride's own coins
    ui->GameDidEnd("finish");
    ASSERT_TRUE(Shown(ui->watchAdButton));

    ui->WatchAd();
    EXPECT_FALSE(Shown(ui->watchAdButton));
    WATCH_FOR(2.0f);  // closed early
    EXPECT_EQ(GameManager::coins(), before);
    EXPECT_TRUE(Shown(ui->watchAdButton)) << "a skipped ad keeps the offer";

    ui->WatchAd();
    ui->WatchAd();  // a second tap while the ad plays gets no second ad
    WATCH_FOR(5.1f);
    EXPECT_EQ(GameManager::coins(), before + 1500);
    EXPECT_FALSE(Shown(ui->watchAdButton)) << "taken once a ride";
    EXPECT_TRUE(ui->rewardedText->object()->activeSelf());
}

TEST_F(AdRewards, AnAdThatFailsPaysNothingAndKeepsTheOffer) {
    Build(false);
    UseHouseAds(HouseAdsService::Mode::Fail);
    Frame();
    const int32_t before = GameManager::coins();
    ui->coins = 300;
    ui->GameDidEnd("crash");
    ASSERT_TRUE(Shown(ui->watchAdButton)) << "a failing network still says it has an ad";
    ui->WatchAd();
    Frames(2);
    EXPECT_EQ(GameManager::coins(), before);
    EXPECT_TRUE(Shown(ui->watchAdButton));
}

TEST_F(AdRewards, RefuelByAdFillsTheTankAndTheRideGoesOn) {
    struct Case {
        float watched;
        bool refuelled;
    };
    for (const Case& c : {Case{1.0f, false}, Case{5.1f, true}}) {
        SCOPED_TRACE(c.watched);
        TearDown();
        SetUp();
        UseHouseAds();
        BuildRide();
        Input::InjectKey(KeyCode::RightArrow, true);  // gas held all along
        Frames(20);
        car()->remainingFuel = 0;
        Frames(3);
        ASSERT_TRUE(ui->outOfFuel);
        const float t = lm->racingTime;
        ui->RefuelWithAd();
        EXPECT_TRUE(lm->paused);
        // Escape would resume the ride under the ad: the keys are the ad's while it shows.
        Key(KeyCode::Escape, true);
        Key(KeyCode::Escape, false);
        if (AdOnScreen()) {
            EXPECT_TRUE(lm->paused);
        }
        WATCH_FOR(c.watched);
        EXPECT_FALSE(lm->paused);
        EXPECT_EQ(ui->refuelAds, !c.refuelled);
        EXPECT_EQ(car()->remainingFuel > 0.99f, c.refuelled);
        // Seconds of ad, yet only the frame after it on the ride clock (and the refuel's 2 s).
        EXPECT_NEAR(lm->racingTime, t + (c.refuelled ? 2.0f : 0.0f), 0.03f) << "game time stood still during the ad";
        const float meters = lm->meters;
        Frames(50);
        EXPECT_TRUE(lm->playing);
        EXPECT_EQ(ui->outOfFuel, !c.refuelled);
        if (c.refuelled) {
            EXPECT_GT(lm->meters, meters + 1.0f) << "the ride goes on under gas";
        }
        Input::InjectKey(KeyCode::RightArrow, false);
    }
}

TEST_F(AdRewards, ThePostRollPlaysOnTheWayOutOnlyWhenPacedThenLeaves) {
    struct Case {
        int32_t interval;
        bool interstitials;  // the desktop setting
        bool shown;
    };
    for (const Case& c : {Case{-1, true, false}, Case{0, false, false}, Case{0, true, true}, Case{120, true, true}}) {
        SCOPED_TRACE(std::to_string(c.interval) + (c.interstitials ? " on" : " off"));
        TearDown();
        SetUp();
        UseServer(c.interval);
        UseHouseAds(HouseAdsService::Mode::House, c.interstitials);
        BuildRide();
        GameManager::instance().menuTarget = MenuTarget::World;
        ui->GiveUp();
        ui->Exit();
        Frame();
        EXPECT_EQ(AdOnScreen(), c.shown);
        if (c.shown) {
            EXPECT_EQ(GameManager::menuTarget(), MenuTarget::World) << "leaves once the ad is over";
            ui->Exit();  // a second press while the ad plays changes nothing
            CloseAd();
            Frames(2);
            if (c.interval > 0) {
                EXPECT_FALSE(MonetizationManager::Pace(MonetizationManager::PlacementEndOfLevelPostRoll));
            }
        }
        EXPECT_EQ(GameManager::menuTarget(), MenuTarget::Garage);
    }
}

TEST_F(AdRewards, TheGameIsSilentWhileTheAdShowsAndSoundsAgainAfter) {
    AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));
    auto* audio = dynamic_cast<AudioManagerImpl*>(AudioManager::instance());
    ASSERT_NE(audio, nullptr);
    AudioMixer* mixer = audio->audioMixer.get();
    ASSERT_NE(mixer, nullptr);
    Build(false);
    UseHouseAds();
    Frames(40);
    const float master = mixer->GroupVolume("Master");
    EXPECT_GT(master, -1.0f);
    MonetizationManager::Show(MonetizationManager::PlacementDoubleEarnings, false, {});
    Frames(40);  // the mix fades out over half a second
    EXPECT_TRUE(AudioManager::mute());
    EXPECT_LE(mixer->GroupVolume("Master"), -79.0f);
    CloseAd();
    Frames(3);
    // The menu after a post-roll switches the music while the sound is still fading back in.
    AudioManager::SetMusicMode(MusicMode::Gameplay);
    Frames(40);
    EXPECT_FALSE(AudioManager::mute());
    EXPECT_FLOAT_EQ(mixer->GroupVolume("Master"), master);
    EXPECT_FLOAT_EQ(mixer->GroupVolume("Gameplay"), 0.0f);
}

}  // namespace
