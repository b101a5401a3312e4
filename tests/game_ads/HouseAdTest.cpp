// The desktop's house ads: the panel, its countdown in real time, closing early or late, and the
// two modes without ads.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "game/audio/AudioManager.h"
#include "game/localization/Localization.h"
#include "tests/game_ads/AdsFixture.h"

using namespace skarvel;
using adstest::AdsFixture;

namespace {

using HouseAds = AdsFixture;

// Follows one ad closed early and one watched to its end. A frame here is 0.02 s. Showing and
// reporting each take effect a frame after the call that asks for them, so the checks before and
// after each Frame() are part of the behaviour under test.
TEST_F(HouseAds, CountsDownInRealTimeAndOnlyAnAdWatchedToTheEndCompletes) {
    Build(false);
    UseHouseAds();
    Time::SetTimeScale(0.0f);  // a paused ride: the ad runs on real time
    // Doubling a free gift goes through the same operation as every rewarded offer.
    std::optional<bool> reported;
    MonetizationManager::Show(MonetizationManager::PlacementFreeGift, false, [&](bool done) { reported = done; });
    EXPECT_FALSE(AudioManager::mute()) << "the ad starts later, as a real service's does";
    Frame();
    ASSERT_TRUE(AdOnScreen());
    EXPECT_TRUE(AudioManager::mute());
    EXPECT_FALSE(MonetizationManager::IsReady(MonetizationManager::PlacementRefuel)) << "one ad at a time";
    EXPECT_EQ(panel()->adCountdownText->text(), "5");
    EXPECT_EQ(panel()->adHintText->text(), Localization::GetText("ad.house.reward"));
    Frames(110);  // 2.2 s
    // The countdown rounds up: about 2.8 s remain, shown as 3.
    EXPECT_EQ(panel()->adCountdownText->text(), "3");
    CloseAd();
    EXPECT_FALSE(reported.has_value()) << "reported on a later frame";
    Frame();
    EXPECT_EQ(reported, std::optional<bool>(false)) << "closed before the end: skipped";
    EXPECT_FALSE(AudioManager::mute());
    // The report and the removal of the panel come on separate frames, so one more is needed
    // before the object is gone.
    Frame();
    EXPECT_EQ(Object::Find("HouseAd"), nullptr) << "the panel goes once it has reported";
    EXPECT_TRUE(MonetizationManager::IsReady(MonetizationManager::PlacementRefuel));

    // Cleared so that the first ad's false cannot pass for an answer from the second.
    reported.reset();
    MonetizationManager::Show(MonetizationManager::PlacementFreeGift, false, [&](bool done) { reported = done; });
    // The first frame opens the ad and the other 251 give it 5.02 s, just past its 5 seconds.
    // Running out does not close it: only the hint changes and the countdown hides.
    Frames(252);
    ASSERT_TRUE(AdOnScreen()) << "the ad waits for the player to close it";
    EXPECT_FALSE(Shown(panel()->adCountdown));
    EXPECT_EQ(panel()->adHintText->text(), Localization::GetText("ad.house.rewarded"));
    CloseAd();
    Frame();
    EXPECT_EQ(reported, std::optional<bool>(true));
    EXPECT_FALSE(AudioManager::mute());
}

// A key closes the ad as its button does, so the time decides the result: after 1 s it counts as
// skipped, after 5.2 s as completed. The key must not also reach the button selected behind the
// ad.
TEST_F(HouseAds, EscapeAndTheSubmitKeysCloseTheAdNotAButtonUnderIt) {
    struct Case {
        KeyCode key;
        float after;  // seconds of ad before the key
        bool completed;
    };
    for (const Case& c : {Case{KeyCode::Escape, 1, false}, Case{KeyCode::Return, 1, false},
                          Case{KeyCode::Return, 5.2f, true}, Case{KeyCode::JoystickButton0, 5.2f, true}}) {
        SCOPED_TRACE(std::to_string(int(c.key)) + " after " + std::to_string(c.after));
        // Each case needs a fresh HUD. Tearing down before setting up keeps the pairs balanced
        // with the calls the test framework makes around the whole test.
        TearDown();
        SetUp();
        Build(false);
        // The end panel's button has the keyboard selection when the ad starts.
        Object* below = ui->watchAdButton.get();
        int pressedBelow = 0;
        below->AddComponent<Button>()->onClick.AddListener([&] { ++pressedBelow; });
        Frame();
        // Without this selection a submit key would have nothing to press under the ad, and the
        // zero count below would prove nothing.
        EventSystem::current()->SetSelectedGameObject(below);
        UseHouseAds();
        std::optional<bool> reported;
        MonetizationManager::Show(MonetizationManager::PlacementRefuel, false, [&](bool done) { reported = done; });
        // 1 s is about 50 frames and 5.2 s about 260, which is past the ad's 5 seconds.
        Frames(int(c.after / 0.02f));
        Key(c.key, true);
        Key(c.key, false);
        EXPECT_EQ(reported, std::optional<bool>(c.completed));
        EXPECT_EQ(pressedBelow, 0);
        EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), below) << "the selection comes back";
    }
}

// Only the post-roll depends on the interstitial option; a rewarded placement stays ready either
// way. UseHouseAds resets the manager, so the second pass does not inherit the first one's
// service.
TEST_F(HouseAds, ThePostRollIsOfferedOnlyWhenTheSettingTurnsItOn) {
    for (bool on : {false, true}) {
        UseHouseAds(HouseAdsService::Mode::House, on);
        EXPECT_EQ(MonetizationManager::IsReady(MonetizationManager::PlacementEndOfLevelPostRoll), on);
        EXPECT_TRUE(MonetizationManager::IsReady(MonetizationManager::PlacementDoubleEarnings));
    }
}

// The two modes differ in when the caller hears false. In Never mode nothing is ready and Show
// answers before it returns. In Fail mode the placement looks ready, Show returns without an
// answer, and the failure arrives on the next frame.
TEST_F(HouseAds, NeverModeHasNothingAndFailModeFailsLaterWithoutShowingOrMuting) {
    Build(false);
    UseHouseAds(HouseAdsService::Mode::Never);
    std::optional<bool> reported;
    EXPECT_FALSE(MonetizationManager::IsReady(MonetizationManager::PlacementDoubleEarnings));
    MonetizationManager::Show(MonetizationManager::PlacementDoubleEarnings, false, [&](bool done) { reported = done; });
    EXPECT_EQ(reported, std::optional<bool>(false));

    UseHouseAds(HouseAdsService::Mode::Fail, true);
    EXPECT_TRUE(MonetizationManager::IsReady(MonetizationManager::PlacementDoubleEarnings));
    reported.reset();
    MonetizationManager::Show(MonetizationManager::PlacementDoubleEarnings, false, [&](bool done) { reported = done; });
    EXPECT_FALSE(reported.has_value());
    EXPECT_FALSE(AdOnScreen());
    Frame();
    EXPECT_EQ(reported, std::optional<bool>(false));
    EXPECT_FALSE(AudioManager::mute());
    // A failed ad has to free the manager, or it would go on refusing later ones.
    EXPECT_FALSE(MonetizationManager::isShowing());
}

}  // namespace
