// The ads manager: pacing of the post-roll, what Show reports, muting around an ad, and which
// ads service start-up chooses.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "game/audio/AudioManager.h"
#include "tests/game_ads/AdsFixture.h"

using namespace skarvel;
using adstest::AdsFixture;

namespace {

using AdsManager = AdsFixture;
// The one placement for which Pace is expected to say yes; for the rewarded ones and for an
// unknown name it stays false.
constexpr const char* PostRoll = MonetizationManager::PlacementEndOfLevelPostRoll;
const char* const Rewarded[] = {MonetizationManager::PlacementFreeGift, MonetizationManager::PlacementRefuel,
                                MonetizationManager::PlacementDoubleEarnings};

// A negative interval never allows the post-roll, zero allows it at any time, and a positive one
// allows it before the first ad and then again once that many seconds have passed. The ad that
// sets the clock here is a refuel, which shows that any placement counts.
TEST_F(AdsManager, PaceFollowsTheIntervalFromTheStartOfTheLastAdOfAnyPlacement) {
    UseManualAds();
    EXPECT_FALSE(MonetizationManager::Pace(PostRoll)) << "without a server the default interval (-1) applies";
    UseServer(-1);
    struct Case {
        int32_t interval;
        bool first;        // the first check after launch
        bool rightAfter;   // just after a rewarded ad has started
        bool afterWait;    // the interval later (or 10 minutes for a negative one)
    };
    for (const Case& c : {Case{-1, false, false, false}, Case{0, true, true, true}, Case{120, true, false, true}}) {
        SCOPED_TRACE(c.interval);
        UseManualAds();  // a new launch: no last impression
        // Written after the manager was initialised, so Pace passes only if it reads the current
        // interval and not one kept from start-up.
        ServerManager::instance()->_remoteConfiguration.postRollInterval = c.interval;
        EXPECT_EQ(MonetizationManager::Pace(PostRoll), c.first);
        for (const char* p : Rewarded) EXPECT_FALSE(MonetizationManager::Pace(p)) << p;
        EXPECT_FALSE(MonetizationManager::Pace("somewhereElse"));

        Frames(10);
        MonetizationManager::Show(MonetizationManager::PlacementRefuel, false, {});
        // These 50 frames put 1 s between request and start. Were the pace counted from the
        // request, 120 s would already be over at the check made 119.95 s after the start.
        Frames(50);  // the pace counts from the start, not from the request
        manual->Start();
        // No frame runs between Start and this line, so it reads the same clock value the manager
        // saw when the ad began.
        const double started = Time::unscaledTimeAsDouble();
        manual->End(AdResult::Finished);
        EXPECT_EQ(MonetizationManager::Pace(PostRoll), c.rightAfter);
        const double wait = c.interval > 0 ? c.interval : 600;
        // One long frame jumps to 0.05 s before the end of the wait. The three short frames below
        // add 0.06 s and so step just over it.
        Engine::Frame(wait - 0.05 - (Time::unscaledTimeAsDouble() - started));
        if (c.interval > 0) {
            EXPECT_FALSE(MonetizationManager::Pace(PostRoll)) << "50 ms before the interval is up";
        }
        Frames(3);
        EXPECT_EQ(MonetizationManager::Pace(PostRoll), c.afterWait);
        for (const char* p : Rewarded) EXPECT_FALSE(MonetizationManager::Pace(p)) << p;
    }
}

// The ad is skipped on purpose: the event belongs to the start of an ad, not to a completed one.
TEST_F(AdsManager, EveryAdThatStartsLogsItsPlacement) {
    UseServer(-1);
    UseManualAds();
    MonetizationManager::Show(MonetizationManager::PlacementDoubleEarnings, false, {});
    manual->Start();
    manual->End(AdResult::Skipped);
    // The request reaches the peer some time later, so frames must run until it is seen. The
    // assertion also guards front(), which needs a non-empty list.
    ASSERT_TRUE(WaitForRequest("/event"));
    auto body = server->seen("/event").front().json();
    EXPECT_EQ(body["event"], "ad.show");
    EXPECT_EQ(body["placement"], "doubleEarnings");
}

// The last two cases both fail, one after starting and one before. The second was never muted and
// must still report false and leave the manager free.
TEST_F(AdsManager, ShowReportsCompletedOnlyForAnAdWatchedToItsEndAndMutesWhileItPlays) {
    struct Case {
        AdResult result;
        bool starts;
        bool completed;
    };
    for (const Case& c : {Case{AdResult::Finished, true, true}, Case{AdResult::Skipped, true, false},
                          Case{AdResult::Failed, true, false}, Case{AdResult::Failed, false, false}}) {
        // Gives each case its own number in a failure message: the last digit says whether the ad
        // started, the rest is the result.
        SCOPED_TRACE(int(c.result) * 10 + c.starts);
        UseManualAds();
        std::optional<bool> reported;
        MonetizationManager::Show(MonetizationManager::PlacementFreeGift, true, [&](bool done) { reported = done; });
        EXPECT_EQ(manual->placement, "freeGift");
        EXPECT_TRUE(MonetizationManager::isShowing());
        EXPECT_FALSE(AudioManager::mute()) << "nothing plays before the service says so";
        if (c.starts) {
            manual->Start();
            EXPECT_TRUE(AudioManager::mute());
        }
        EXPECT_FALSE(reported.has_value());
        manual->End(c.result);
        // No frame runs after End: the manager passes the result on within that call. Stopping
        // here on failure also keeps the next line from reading an empty optional.
        ASSERT_TRUE(reported.has_value());
        EXPECT_EQ(*reported, c.completed);
        EXPECT_FALSE(AudioManager::mute()) << "unmuted however the ad ended";
        EXPECT_FALSE(MonetizationManager::isShowing());
    }
}

// Each refusal is answered inside Show, so no frame runs in this test. A caller may therefore get
// its callback before Show returns.
TEST_F(AdsManager, WithoutAnAdReadyShowAnswersFalseAtOnceAndOneAdPlaysAtATime) {
    // No service and no initialisation: nothing is ever ready.
    MonetizationManager::Reset();
    std::optional<bool> reported;
    EXPECT_FALSE(MonetizationManager::IsReady(MonetizationManager::PlacementRefuel));
    MonetizationManager::Show(MonetizationManager::PlacementRefuel, false, [&](bool done) { reported = done; });
    EXPECT_EQ(reported, std::optional<bool>(false));
    MonetizationManager::Show(MonetizationManager::PlacementRefuel, false, {});  // no callback: nothing happens

    UseManualAds();
    manual->ready = false;
    reported.reset();
    MonetizationManager::Show(MonetizationManager::PlacementRefuel, false, [&](bool done) { reported = done; });
    EXPECT_EQ(reported, std::optional<bool>(false));
    MonetizationManager::Show(MonetizationManager::PlacementRefuel, false, {});
    EXPECT_EQ(manual->shows, 0) << "the service is not asked to play what it has not got";

    manual->ready = true;
    // This ad is requested but never started, and that alone is enough to turn the next one away.
    MonetizationManager::Show(MonetizationManager::PlacementRefuel, false, {});
    reported.reset();
    MonetizationManager::Show(MonetizationManager::PlacementDoubleEarnings, false, [&](bool done) { reported = done; });
    EXPECT_EQ(reported, std::optional<bool>(false)) << "a second ad while one plays";
    // Count and placement are both unchanged, so the second request never reached the service.
    EXPECT_EQ(manual->shows, 1);
    EXPECT_EQ(manual->placement, "refuel");
}

// Only "never" takes the rewarded ads away. "fail" still reports them ready, since its failure
// comes after Show, and an unknown mode behaves like no setting at all. The post-roll needs the
// interstitial setting as well as a mode that has ads.
TEST_F(AdsManager, StartUpChoosesTheHouseAdsAsTheSettingsSay) {
    struct Case {
        const char* mode;          // "ads.mode"; null: not set
        const char* interstitial;  // "ads.interstitial"; null: not set
        bool rewarded;             // the three rewarded placements are ready
        bool postRoll;
    };
    for (const Case& c : {Case{nullptr, nullptr, true, false}, Case{"house", "true", true, true},
                          Case{"never", "true", false, false}, Case{"fail", nullptr, true, false},
                          Case{"something", nullptr, true, false}}) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "-") + "/" + (c.interstitial ? c.interstitial : "-"));
        // Overrides outlive a case. Without this, the "true" from the "never" case would still be
        // set for "fail" and make its post-roll ready.
        Settings::ClearOverrides();
        if (c.mode) Settings::Override("ads.mode", c.mode);
        if (c.interstitial) Settings::Override("ads.interstitial", c.interstitial);
        // The reset drops the earlier service, and none is set by hand as UseManualAds does, so
        // Initialize has to choose one from the settings.
        MonetizationManager::Reset();
        for (const char* p : Rewarded) EXPECT_FALSE(MonetizationManager::IsReady(p)) << "before Initialize: " << p;
        MonetizationManager::Initialize();
        auto* chosen = dynamic_cast<HouseAdsService*>(MonetizationManager::instance()->service());
        ASSERT_NE(chosen, nullptr);
        // A null mode becomes an empty string first, because a std::string must not be built from
        // a null pointer.
        EXPECT_EQ(chosen->IsSupported(), std::string(c.mode ? c.mode : "") != "never");
        for (const char* p : Rewarded) EXPECT_EQ(MonetizationManager::IsReady(p), c.rewarded) << p;
        EXPECT_EQ(MonetizationManager::IsReady(PostRoll), c.postRoll);
        EXPECT_FALSE(MonetizationManager::IsReady("somewhereElse"));
    }
    // The service itself has nothing ready before it is initialised.
    HouseAdsService fresh(HouseAdsService::Options{});
    EXPECT_FALSE(fresh.IsReady(MonetizationManager::PlacementRefuel));
}

}  // namespace
