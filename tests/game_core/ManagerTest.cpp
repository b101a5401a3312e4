/*
 * Covers the parts of GameManager that are not about money: notifications, invite links, battery
 * saving, the selection for a ride, sign-in, and the lookup of vehicles and settings. Much of it
 * depends on frames, since changes are gathered and sign-in begins when the engine runs one, so
 * the tests check the state both before and after Frame. Restart stands for a new launch on the
 * same files and shows what was really stored. The last test drops the made-up records and reads
 * the game's own content.
 */
#include <gtest/gtest.h>

#include "engine/platform/Application.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/QualitySettings.h"
#include "game/core/PrefsKeys.h"
#include "game/core/VehicleDescriptor.h"
#include "tests/game_core/GameCoreTesting.h"

namespace skarvel::testing {
namespace {

using Score = PlayerData::Score;

// Subscribing calls the listener once right away. After that, changes only mark the state, and the
// next frame delivers a single call however many there were: three changes below take the count
// from 1 to 2.
TEST_F(GameCoreTest, StateListenersHearOneNotificationPerFrame) {
    int calls = 0;
    auto id = GameManager::OnStateChanged([&] { ++calls; });
    EXPECT_EQ(calls, 1);  // at once, to draw the current state
    Frame();
    EXPECT_EQ(calls, 1);
    GameManager::StateChanged();
    GameManager::AddCoins(5, false);
    GameManager::StateChanged();
    EXPECT_EQ(calls, 1);
    Frame();
    EXPECT_EQ(calls, 2);
    Frame();
    EXPECT_EQ(calls, 2);

    // A listener that unsubscribes another while being notified.
    int other = 0;
    // Captured by reference because the id is known only after the second subscription. The first
    // listener runs at once on being added, when this is still 0 and the other does not exist yet.
    GameManager::StateChangedId otherId = 0;
    GameManager::OnStateChanged([&] { GameManager::RemoveOnStateChanged(otherId); });
    otherId = GameManager::OnStateChanged([&] { ++other; });
    GameManager::RemoveOnStateChanged(id);
    GameManager::StateChanged();
    // The other listener is removed during this very pass and must be skipped in it, so its count
    // stays at 1.
    Frame();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(other, 1);  // only its own first call

    // Removing never creates the manager.
    Engine::Reset();
    GameManager::RemoveOnStateChanged(otherId);
    EXPECT_FALSE(GameManager::HasInstance());
}

// A code is accepted only when exactly one non-empty segment follows the invite path; a longer
// path, an empty code or plain text gives none. HandleUrl returns the address in every case.
TEST_F(GameCoreTest, InviteLinksHighlightAFriendOnce) {
    struct Case { const char* url; std::optional<std::string> code; };
    for (const Case& c : {Case{"https://skarvel.example/i/ABC", "ABC"}, Case{"https://skarvel.example/i/", std::nullopt},
                          Case{"https://skarvel.example/x/ABC", std::nullopt},
                          Case{"https://skarvel.example/i/ABC/more", std::nullopt},
                          Case{"https://skarvel.example", std::nullopt}, Case{"not a link", std::nullopt}}) {
        AndroidHelper::SetLastUrl(std::string(c.url));
        EXPECT_EQ(GameManager::HandleUrl(), c.url);
        EXPECT_EQ(GameManager::HasHighlightedFriend(), c.code.has_value()) << c.url;
        EXPECT_EQ(GameManager::HighlightedFriend(), c.code) << c.url;
        // Reading the code uses it up, while asking whether there is one does not, so a second
        // read finds nothing.
        EXPECT_EQ(GameManager::HighlightedFriend(), std::nullopt);
    }
    AndroidHelper::SetLastUrl(std::nullopt);
    EXPECT_EQ(GameManager::HandleUrl(), std::nullopt);
}

TEST_F(GameCoreTest, BatterySavingLowersTheFrameRateAndTurnsShadowsOff) {
    // Creating the manager is what applies the stored quality settings.
    GameManager::instance();
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::HardOnly);
    EXPECT_EQ(QualitySettings::vSyncCount(), 1);
    GameManager::SetSaveBattery(true);
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_EQ(QualitySettings::vSyncCount(), 0);
    // Throws away the values in memory, so the next check can succeed only from the file.
    Preferences::Reload();  // stored at once
    EXPECT_TRUE(GameManager::SaveBattery());
    GameManager::SetSaveBattery(false);

    // The old shadows switch, turned off, means battery saving from the next start.
    Preferences::SetInt(PrefsKeys::ShadowsEnabled, 0);
    Preferences::Save();
    Restart();
    GameManager::instance();
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
}

// Starting without a selection takes the first level and the free vehicle, and returns the level's
// scene name, not its identifier. The doubler is valid for 10 more seconds, so the ride begins
// with double coins.
TEST_F(GameCoreTest, SelectionAndTheStartOfARide) {
    EXPECT_FALSE(GameManager::FirstLevelCompleted());
    GameManager::SetUpgradeLevel("rusty", 3, 4, false);
    GameManager::SetCoinDoublerValidTimestamp(now + 10);
    EXPECT_EQ(GameManager::StartNewGame(), "scene-A");
    EXPECT_EQ(GameManager::level(), levels[0]);
    EXPECT_EQ(GameManager::vehicleTemplate(), freeCar);
    EXPECT_EQ(GameManager::vehicle<TestCar>(), Car(freeCar));
    EXPECT_EQ(GameManager::vehicleUpgradeLevels(), (std::array<int32_t, 4>{1, 1, 1, 4}));
    EXPECT_TRUE(GameManager::playing());
    EXPECT_TRUE(GameManager::DoubleCoins());
    EXPECT_FALSE(GameManager::replaying());
    EXPECT_EQ(Preferences::GetString("last_vehicle"), "rusty");
    EXPECT_EQ(Preferences::GetString("last_world"), "forest");

    // Equipped levels above the maximum are cut for the selected vehicle only.
    GameManager::SetUpgradeLevel("rusty", 0, 30, false);
    // The 30 asked for above is cut to 11, the highest level.
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("rusty", 0), 11);

    GameManager::SetBestScores({{"A", Score(1, true, 300, 40)}});
    EXPECT_TRUE(GameManager::FirstLevelCompleted());
    GameManager::SelectLevel(levels[0]);
    // Replaying depends on whether the selected level has been completed: A has, B has not.
    EXPECT_TRUE(GameManager::replaying());
    GameManager::SelectLevel(levels[1]);
    EXPECT_FALSE(GameManager::replaying());
}

// SetUp leaves no sign-in service. Asking for ready creates the manager, and its first frame makes
// it ready without a server call.
TEST_F(GameCoreTest, OnTheDesktopThereIsNoSignInAndTheManagerIsReadyAtOnce) {
    EXPECT_FALSE(GameManager::ready());
    Frame();
    EXPECT_TRUE(GameManager::ready());
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(GameCoreTest, SignInPromptsANewPlayerAndLinksTheAuthorisationCode) {
    std::vector<std::string> log;
    auto service = std::make_unique<FakeSignIn>(&log);
    // Kept because the service is handed over below, while the test still has to steer it.
    FakeSignIn* signIn = service.get();
    GamesSignInService::SetCurrent(std::move(service));
    EXPECT_TRUE(GameManager::newProfile());
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"initialize", "sign-in prompt"}));
    EXPECT_FALSE(GameManager::ready());
    // Set before the callback, since the fake does not change it and the manager asks for a code
    // once signed in.
    signIn->signedIn = true;
    signIn->pendingSignIn(true);
    EXPECT_TRUE(GameManager::ready());
    EXPECT_EQ(server.lastAuth, (nlohmann::ordered_json{{"provider", "google"}, {"authCode", "code-1"}}));

    // Achievements go to the service once signed in.
    GameManager::StartNewGame();
    EXPECT_EQ(log.back(), "progress ach.forest 100");
    // The vehicle's achievement is reported before the world's, hence the last two entries.
    EXPECT_EQ(log[log.size() - 2], "progress ach.rusty 100");

    // Already signed in: a fresh code, and an empty one sends nothing.
    server.calls.clear();
    signIn->code = "";
    GameManager::Authenticate(true);
    EXPECT_TRUE(server.calls.empty());
    signIn->code = "code-2";
    GameManager::Authenticate(true);
    EXPECT_EQ(server.calls, std::vector<std::string>{"Auth code-2"});

    // A returning player is signed in silently; a failed sign-in still makes the manager ready.
    Restart();
    // The fake survives Restart, which replaces only engine content. It must look signed out
    // again, or no sign-in would be started. The profile now exists on disk, so the attempt is
    // silent.
    signIn->signedIn = false;
    GameManager::instance();
    Frame();
    EXPECT_EQ(log.back(), "sign-in silent");
    signIn->pendingSignIn(false);
    EXPECT_TRUE(GameManager::ready());
}

TEST_F(GameCoreTest, VehicleDescriptorsFindVehiclesByIdentifier) {
    auto d = std::make_unique<VehicleDescriptor>();
    d->vehicleTemplate = Ref<Object>(freeCar);
    Resources::Add("Vehicles/rusty", std::move(d));
    VehicleDescriptor* found = VehicleDescriptor::Load("rusty");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->identifier(), "rusty");
    Log::Capture log;
    EXPECT_EQ(VehicleDescriptor::Load("nothing"), nullptr);
    // A name that climbs out of the vehicles folder must give null, even though a settings record
    // exists under that path. Neither failed lookup may log an error.
    EXPECT_EQ(VehicleDescriptor::Load("../GameSettings"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // Without a vehicle template there is no identifier to give, and asking must not fail.
    VehicleDescriptor empty;
    EXPECT_EQ(empty.identifier(), std::nullopt);
}

TEST_F(GameCoreTest, TheContentSettingsLoad) {
    Engine::Reset();  // the real content, not the test records
    auto* s = Resources::Load<GameSettings>(GameSettings::file);
    ASSERT_NE(s, nullptr);
    auto list = s->LevelList();
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list[0]->name, "forest01");
    EXPECT_EQ(list[0]->identifier, "forest01");
    EXPECT_EQ(list[1]->world->identifier, "forest");
    EXPECT_FALSE(list[1]->last);
    EXPECT_TRUE(list[4]->last);
    // The lake world follows, then the oil field, winter and the farm, five levels each, the fifth
    // closing its world.
    const char* worlds[] = {"lake", "oil", "winter", "farm"};
    for (size_t w = 0; w < 4; ++w)
        for (size_t i = 0; i < 5; ++i) {
            // The first five entries are the forest, so w = 2 and i = 4 give index 19, which is
            // winter05 and closes its world.
            const Level* l = list[5 + 5 * w + i];
            EXPECT_EQ(l->identifier, std::string(worlds[w]) + "0" + std::to_string(i + 1));
            EXPECT_EQ(l->world->identifier, worlds[w]);
            EXPECT_EQ(l->last, i == 4);
        }
    EXPECT_EQ(s->upgradePriceFactors, GameSettings::upgradePriceFactorsDefault);
}

}  // namespace
}  // namespace skarvel::testing
