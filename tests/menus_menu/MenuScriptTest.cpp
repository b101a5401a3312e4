// The menu controller: where it lands after a ride, the one prompt of a fresh start, the header,
// the free-gift button, key routing, going back, and the vehicle choice on a TV.
#include "MenuFixture.h"
#include "engine/core/Scene.h"
#include "game/core/PrefsHelper.h"

namespace skarvel::menutest {
namespace {

// Lets one test put the menu through several starts, either by taking down the menu alone, while a
// server client lives on with its pending items, or by leaving a ride for the next menu to return
// from.
class Menu : public MenuFixture {
protected:
    // Leaves the menu built by BuildMenu (as a scene change would) so another can be built.
    void DestroyMenu() {
        // The canvas takes its panels with it, but the menu and the event system are roots of
        // their own and have to be named here.
        for (Object* o : {canvas, menu->object(), Object::Find("EventSystem")})
            if (o) Destroy(o);
        // The frame lets the destruction complete before another menu is built, so a search by
        // name cannot find an old object.
        Frame();
        menu = nullptr;
    }
    // As after a ride of `level` that returns to the menu at `target`.
    static void RodeAndLeftFor(Level* level, MenuTarget target) {
        GameManager::SelectVehicle(GameManager::settings()->freeVehicle.get());
        GameManager::SelectLevel(level);
        // Having started a ride is what sets this apart from a fresh start: the menu built next
        // goes to the target and shows no prompt.
        GameManager::StartGame();
        GameManager::SetMenuTarget(target);
    }
};

TEST_F(Menu, LandsWhereTheRideWasLeftFor) {
    auto levels = Levels();
    ASSERT_GE(levels.size(), 2u);
    struct Case {
        const char* name;
        MenuTarget target;
        int completed;  // levels completed before the ride, from the first
        int expectLevel;
        bool summary;
        bool garage;
    };
    // With all levels completed there is no level after the last, so the expected index stays at
    // the end of the list instead of running past it.
    const int last = int(levels.size()) - 1;
    const Case cases[] = {
        {"garage", MenuTarget::Garage, 0, 0, false, true},
        {"next level", MenuTarget::NextLevel, 1, 1, true, false},
        {"next after the last level: the last", MenuTarget::NextLevel, int(levels.size()), last, true, false},
        {"world", MenuTarget::World, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reopen();
        levels = Levels();  // the records of the new run
        for (int i = 0; i < c.completed; ++i) Complete(levels[size_t(i)]);
        // The ride is on the first level in each case. With one level completed the next is index
        // 1, while the garage and world cases keep the ridden level, index 0, selected.
        RodeAndLeftFor(levels[0], c.target);
        BuildMenu();
        Frame();
        EXPECT_EQ(GameManager::level(), levels[size_t(c.expectLevel)]);
        EXPECT_EQ(levelSummaryPanel->activeSelf(), c.summary);
        // The level summary opens over the world panel without replacing it, so the next-level
        // cases still have the world panel as current.
        EXPECT_EQ(menu->current.get(), c.garage ? carPanel : worldPanel);
        EXPECT_EQ(carPanel->activeSelf(), c.garage);
        EXPECT_FALSE(worldPanel->activeSelf() && c.garage) << "navigating hides the panel before";
        EXPECT_EQ(menu->lastDialog, "") << "no prompt after a ride";
    }
}

TEST_F(Menu, NextLevelWithoutAnyLevelSelectsNothing) {
    GameSettings* settings = GameManager::settings();
    const auto saved = settings->levels;
    // The ride needs a real level, so it comes before the list is emptied. The settings are
    // shared, which is why the saved list is put back at the end.
    RodeAndLeftFor(Levels()[0], MenuTarget::NextLevel);
    settings->levels.clear();
    GameManager::SetBestScores(GameManager::bestScores());  // looks for the next level again
    BuildMenu();
    Frame();
    EXPECT_FALSE(levelSummaryPanel->activeSelf());
    EXPECT_EQ(menu->current.get(), worldPanel);
    settings->levels = saved;
}

TEST_F(Menu, AFreshStartShowsOnlyTheFirstPendingPrompt) {
    ServerManager* server = CreateServer();
    // Message and gift are both pending, so the start has to choose, and the one left over must
    // survive untouched.
    server->message = Message{"News", {"Line one", "Line two"}, std::nullopt};
    server->_gift = Gift{"For you", 5};
    const int32_t gems = GameManager::gems();
    BuildMenu();
    Frame();
    EXPECT_EQ(menu->lastDialog, "message");
    EXPECT_FALSE(server->HasMessage()) << "showing the message takes it";
    ASSERT_TRUE(server->gift().has_value()) << "the gift waits for a later start";
    // The waiting gift has not been paid out: its 5 gems are not in the balance yet.
    EXPECT_EQ(GameManager::gems(), gems);

    // Only the menu is rebuilt. The server client stays, with its message gone and its gift still
    // pending, so the gift is now first in line.
    DestroyMenu();
    BuildMenu();
    Frame();
    EXPECT_EQ(menu->lastDialog, "gift");
    EXPECT_EQ(Object::Find("developerGiftJamsText"), nullptr) << "the test menu has no gift panel; nothing breaks";

    // A friend's invite link beats every prompt: the friends panel opens instead.
    DestroyMenu();
    // A message is pending again, so the empty dialog below shows that the link held it back, not
    // that there was nothing to show.
    server->message = Message{"News", {"Again"}, std::nullopt};
    AndroidHelper::SetLastUrl("https://skarvel.example/i/ABC");
    // The link has to be taken in before the menu is built, because start-up decides between the
    // friends panel and a prompt.
    GameManager::HandleUrl();
    BuildMenu();
    Frame();
    EXPECT_TRUE(friends->activeSelf());
    EXPECT_EQ(menu->lastDialog, "");
    EXPECT_TRUE(server->HasMessage());
}

TEST_F(Menu, TheRatingPromptNeverReturnsOnceAnswered) {
    struct Case {
        int stars;
        const char* after;  // the dialog that follows the answer
    };
    // The threshold is 5. Four stars fall short, so no further dialog opens and the last one stays
    // "rate"; five reach it and lead on to the redirect.
    for (const Case& c : {Case{4, "rate"}, Case{5, "rateRedirect"}}) {
        SCOPED_TRACE(c.stars);
        Reopen();
        // Reopen keeps the preferences, so the answer from the first case would otherwise suppress
        // the prompt in the second.
        Preferences::DeleteKey(PrefsHelper::MessageKey(MenuScript::RatePromptTag));
        ServerManager* server = CreateServer();
        server->_remoteConfiguration.ratingAsk = true;
        // The star counts in the cases are chosen around this default, so a changed default stops
        // the test here.
        ASSERT_EQ(server->_remoteConfiguration.ratingThreshold, 5);
        BuildMenu();
        Frame();
        ASSERT_EQ(menu->lastDialog, "rate");
        menu->OnRated(c.stars);
        Frames(30);
        EXPECT_EQ(menu->lastDialog, c.after) << "4 of 5 stars closes the prompt without the store";
        EXPECT_TRUE(PrefsHelper::IsMessageShown(MenuScript::RatePromptTag, true));
    }

    // Answered in an older version of the app: still never again.
    Preferences::SetString(PrefsHelper::MessageKey(MenuScript::RatePromptTag), "0.0.1");
    DestroyMenu();
    BuildMenu();
    Frame();
    EXPECT_EQ(menu->lastDialog, "");
}

TEST_F(Menu, TheLevelOrderNoticeReturnsAfterAnAppUpdate) {
    auto levels = Levels();
    ASSERT_GE(levels.size(), 2u);
    Complete(levels[1]);  // played out of order: the first is still open
    ASSERT_TRUE(GameManager::LevelsReordered());
    BuildMenu();
    Frame();
    EXPECT_EQ(menu->lastDialog, "reordered");

    PrefsHelper::SetMessageShown(MenuScript::ReorderedAlertTag);
    DestroyMenu();
    BuildMenu();
    Frame();
    EXPECT_EQ(menu->lastDialog, "") << "answered in this version";

    // Overwrites the answer just stored for the current version with one from an older version.
    Preferences::SetString(PrefsHelper::MessageKey(MenuScript::ReorderedAlertTag), "0.0.1");
    DestroyMenu();
    BuildMenu();
    Frame();
    EXPECT_EQ(menu->lastDialog, "reordered") << "answered before the update";
}

TEST_F(Menu, HeaderShowsNickGemsAndTheFriendsBadge) {
    ServerManager* server = CreateServer();
    GameManager::SetNick(std::string("Speedy"));
    GameManager::SetGems(42);
    BuildMenu();
    Frame();
    EXPECT_EQ(nickText->text(), "Speedy");
    EXPECT_EQ(jamsText->text(), "42");

    struct Case {
        int rewards;
        bool seen;
        const char* text;
        bool visible;
    };
    // A count of 3 is shown as it is, while 150 becomes "!". Without rewards the "!" shows only
    // until the badge has been seen, but rewards show even then. The seen mark is stored and not
    // cleared between cases, so the unseen cases must come first.
    for (const Case& c : {Case{150, false, "!", true}, Case{3, false, "3", true}, Case{0, false, "!", true},
                          Case{0, true, "!", false}, Case{3, true, "3", true}}) {
        SCOPED_TRACE(c.rewards);
        if (c.seen) PrefsHelper::SetMessageShown(MenuScript::FriendsBadgeTag);
        std::vector<Friend> list(size_t(c.rewards));
        for (Friend& f : list) f.reward = 1;
        list.push_back(Friend{});  // a friend with nothing to collect counts for nothing
        server->friends = list;
        // The friends list was assigned directly, which tells nobody, so the header has to be told
        // to refresh.
        GameManager::StateChanged();
        Frame();
        EXPECT_EQ(badgeText->text(), c.text);
        EXPECT_EQ(friendsBadge->visible(), c.visible);
    }
}

TEST_F(Menu, FreeGiftButtonFollowsTheWaitTime) {
    BuildMenu();
    Frame();
    struct Step {
        int64_t wait;
        bool adReady;
        bool interactable;
        bool countdown;
        bool badge;
        const char* text;
    };
    // Waits are in seconds: 100 is 60 + 40, shown as "1m 40s", and from an hour up the seconds are
    // dropped, so 7200 is "2h 00m". The steps build on each other, as each call starts from the
    // state the previous one left.
    const Step steps[] = {
        {100, false, false, true, false, "1m 40s"},  // the first refresh: a countdown
        {99, false, false, true, false, "1m 39s"},
        {0, true, true, false, true, ""},            // available: the badge only with an ad to double it
        {0, false, true, false, false, ""},
        {7200, false, false, true, false, "2h 00m"},  // a new countdown after taking it
    };
    // No step uses -1, so the first call is a change whatever start-up had set.
    menu->_freeGiftWaitTime = -1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.wait);
        // Set before the call, which looks at the ad. The third and fourth steps both wait 0 and
        // differ in the ad alone, so the badge must follow the ad even when the time has not
        // changed.
        ads->ready = s.adReady ? std::vector<std::string>{MonetizationManager::PlacementFreeGift} : std::vector<std::string>{};
        menu->SetFreeGiftWaitTime(s.wait);
        EXPECT_EQ(freeGiftButton->interactable, s.interactable);
        EXPECT_EQ(freeGiftTextPanel->activeSelf(), s.countdown);
        EXPECT_EQ(freeGiftBadge->activeSelf(), s.badge);
        if (s.countdown) {
            EXPECT_EQ(freeGiftText->text(), s.text);
        }
    }
}

TEST_F(Menu, KeysGoToTheTopmostPanelFirstThenBackThenTheQuitPrompt) {
    BuildMenu();
    auto* below = worldPanel->AddComponent<TestKeyListener>();
    // This object is active itself but sits in the inactive car panel, so a check of its own flag
    // alone would wrongly offer it keys.
    Object* hidden = Ui("hiddenList", carPanel);
    auto* inactive = hidden->AddComponent<TestKeyListener>();
    Frame();
    // Show lays the panel over the current one and leaves the world panel active, so both have a
    // listener that can hear the key.
    menu->Show(friends);
    auto* top = Ui("friendsList", friends)->AddComponent<TestKeyListener>();
    top->takes = true;

    Press(KeyCode::Escape);
    EXPECT_EQ(top->offered, 1);
    EXPECT_EQ(below->offered, 0) << "the topmost panel took it";
    EXPECT_TRUE(friends->activeSelf());
    EXPECT_EQ(menu->lastDialog, "");

    // Now both listeners refuse, so the key passes from the top one to the one below and then
    // closes the overlay. The press after that finds no overlay and no earlier panel, which leaves
    // the quit prompt.
    top->takes = false;
    Press(KeyCode::Escape);
    EXPECT_EQ(top->offered, 2);
    EXPECT_EQ(below->offered, 1);
    EXPECT_FALSE(friends->activeSelf()) << "an unhandled Escape closes the overlay first";
    EXPECT_EQ(menu->lastDialog, "");

    Press(KeyCode::Escape);
    EXPECT_EQ(menu->lastDialog, "quit") << "nothing left to go back from";
    EXPECT_EQ(inactive->offered, 0) << "hidden panels hear no keys";
    EXPECT_FALSE(Application::quitRequested()) << "the prompt asks first";
}

TEST_F(Menu, BackGoesFromUpgradesToTheGarageToTheWorlds) {
    BuildMenu();
    Frame();
    // The garage was not visited before, yet Back leads there: the way back follows a fixed order
    // of panels, not the history.
    menu->Navigate(upgradePanel, false);
    ASSERT_TRUE(menu->Back());
    EXPECT_EQ(menu->current.get(), carPanel);
    EXPECT_FALSE(upgradePanel->activeSelf());
    ASSERT_TRUE(menu->Back());
    EXPECT_EQ(menu->current.get(), worldPanel);
    EXPECT_TRUE(worldPanel->activeSelf());
    EXPECT_FALSE(menu->Back());
}

TEST_F(Menu, ChoosingAnOwnedVehicleOpensUpgradesOrOnATvStartsTheRide) {
    for (bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "tv" : "phone");
        Reopen();
        auto levels = Levels();
        Object* rusty = GameManager::settings()->freeVehicle.get();
        ASSERT_NE(rusty, nullptr);
        AndroidHelper::Reset();
        Settings::Override("tv", tv ? "1" : "0");
        BuildMenu();
        Frame();
        GameManager::SelectLevel(levels[0]);
        int called = 0;
        // A success adds 1 and a failure 100, so a total of 1 means exactly one success, and a
        // failed or repeated call cannot pass for it. On a TV the ride starts and the callback is
        // not called.
        menu->SelectCar(rusty, [&](bool ok) { called += ok ? 1 : 100; }, true);
        EXPECT_EQ(GameManager::playing(), tv) << "a TV skips the upgrades and rides at once";
        EXPECT_EQ(upgradePanel->activeSelf(), !tv);
        EXPECT_EQ(called, tv ? 0 : 1);
        // The level's scene is not expected at once, so a few frames pass before the active scene
        // is read.
        Frames(3);
        Scene* active = SceneManager::GetActiveScene();
        if (tv) {
            EXPECT_TRUE(active && active->name() == levels[0]->name) << "the level loads";
        }
    }
}

}  // namespace
}  // namespace skarvel::menutest

namespace skarvel::menutest {
namespace {

TEST_F(Menu, PlayWithoutAChosenLevelRidesTheLevelThePlayerIsUpTo) {
    BuildMenu();
    Frame();
    // The test means something only while no level is chosen. On a new profile nothing is
    // completed, so the level to play is the first.
    ASSERT_EQ(GameManager::level(), nullptr);
    menu->StartGame();
    EXPECT_EQ(GameManager::level(), Levels()[0]);
    EXPECT_NE(GameManager::vehicle<Component>(), nullptr);
    EXPECT_TRUE(GameManager::playing());
}

}  // namespace
}  // namespace skarvel::menutest
