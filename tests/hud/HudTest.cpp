/*
 * Checks the running HUD: pedals and keys, pausing, instructions, counters, markers, fuel
 * warnings, gauges, the versus panel and the coin header. Input tests build a ride and follow an
 * injected press through the HUD flags to the vehicle or the level. Display tests build the HUD
 * without a ride and write the fields a ride would otherwise supply. In both kinds a frame must
 * run between most changes and their check, because the HUD picks up its fields and input while
 * frames run. Several tests first put a widget or value into the opposite state, so that a check
 * cannot pass on a leftover.
 */
#include <gtest/gtest.h>

#include "engine/ui/PointerTrigger.h"
#include "game/core/DateTimeExtenstions.h"
#include "game/core/PrefsKeys.h"
#include "game/localization/Localization.h"
#include "game/core/RideTimeFormat.h"
#include "game/ride/KeyboardPedals.h"
#include "tests/hud/HudFixture.h"

using namespace skarvel;
using hudtest::HudFixture;

namespace {

using HudTest = HudFixture;

TEST_F(HudTest, APointerOnThePedalReachesTheVehicleInTheFrameItIsPressed) {
    BuildRide();
    // Stops the test here, since the checks below go through this pointer.
    ASSERT_NE(car(), nullptr);
    Input::InjectMouseButton(0, true, ScreenPointOf("rightPedal"));
    // Exactly one frame runs, so both the HUD flag and the vehicle flag must change within it.
    Frame();
    EXPECT_TRUE(ui->go);
    EXPECT_TRUE(car()->go) << "the press waited a frame before reaching the vehicle";
    Input::InjectMouseButton(0, false, ScreenPointOf("rightPedal"));
    Frame();
    EXPECT_FALSE(ui->go);
    EXPECT_FALSE(car()->go);
}

// The preference picks which side is forward; the arrow keys follow forward and reverse, not sides.
TEST_F(HudTest, InvertedAccelerationSwapsPedalsAndTheKeysFollow) {
    struct Case {
        int inverted;
        const char* forwardSide;
        const char* reverseSide;
    };
    for (const Case& c : {Case{0, "rightPedal", "leftPedal"}, Case{1, "leftPedal", "rightPedal"}}) {
        SCOPED_TRACE(c.inverted);
        TearDown();
        SetUp();
        // Must stand between SetUp, which reloads the preferences from an empty folder, and
        // BuildRide, which starts the HUD that assigns the sides.
        Preferences::SetInt(PrefsKeys::InvertedAcceleration, c.inverted);
        BuildRide();
        EXPECT_EQ(ui->forwardPedal->name, c.forwardSide);
        EXPECT_EQ(ui->reversePedal->name, c.reverseSide);

        Input::InjectMouseButton(0, true, ScreenPointOf(c.forwardSide));
        Frame();
        EXPECT_TRUE(ui->go);
        EXPECT_FALSE(ui->stop);
        Input::InjectMouseButton(0, false, ScreenPointOf(c.forwardSide));
        // Release and opposite press are injected without a frame between them, so a single frame
        // has to clear go and set stop.
        Input::InjectMouseButton(0, true, ScreenPointOf(c.reverseSide));
        Frame();
        EXPECT_FALSE(ui->go);
        EXPECT_TRUE(ui->stop);
        Input::InjectMouseButton(0, false, ScreenPointOf(c.reverseSide));
        Frame();
        EXPECT_FALSE(ui->stop);

        // The key presses arrive through the forward pedal's own pointer events.
        int downs = 0;
        // The fixture gives the pedals only a Graphic, so this trigger was attached while the ride
        // was starting. The listener holds downs by reference, so no further press may reach this
        // pedal once the loop body ends.
        ui->forwardPedal->GetComponent<PointerTrigger>()->onPointerDown.AddListener(
            [&downs](const PointerEventData&) { ++downs; });
        Key(KeyCode::UpArrow, true);
        EXPECT_TRUE(ui->go);
        EXPECT_EQ(downs, 1);
        Key(KeyCode::UpArrow, false);
        EXPECT_FALSE(ui->go);
        // LeftShift is the reverse key, and it sets stop under both preference values.
        Key(KeyCode::LeftShift, true);
        EXPECT_TRUE(ui->stop);
        Key(KeyCode::LeftShift, false);
        EXPECT_FALSE(ui->stop);
    }
}

TEST_F(HudTest, EscapePausesAndResumesAndTheTvRemoteGivesUpOnlyWhilePaused) {
    Settings::Override("tv", "1");
    // SetUp has already reset the helper, so it is reset again now that the override is in place.
    AndroidHelper::Reset();
    BuildRide();
    // Not paused: the centre button does nothing and eats the pedal keys of that frame.
    Input::InjectKey(KeyCode::JoystickButton0, true);
    Input::InjectKey(KeyCode::UpArrow, true);
    Frame();
    EXPECT_TRUE(lm->playing);
    EXPECT_FALSE(ui->go);
    Input::InjectKey(KeyCode::JoystickButton0, false);
    Input::InjectKey(KeyCode::UpArrow, false);
    Frame();

    Key(KeyCode::Escape, true);
    // Release the key before the next step, so that Escape is not still held when the centre
    // button arrives.
    Key(KeyCode::Escape, false);
    EXPECT_TRUE(lm->paused);
    EXPECT_TRUE(Shown(ui->pausePanel));
    // The same button that did nothing during the ride now ends it and closes the pause panel.
    Key(KeyCode::JoystickButton0, true);
    EXPECT_FALSE(lm->playing);
    EXPECT_FALSE(Shown(ui->pausePanel));
    EXPECT_EQ(ui->endReason, LevelManager::ReasonUser);
    EXPECT_TRUE(ui->gameEnded);
}

TEST_F(HudTest, WithTheHudEscapePausesTheRideInsteadOfQuittingTheGame) {
    BuildRide();
    // A second reader of the keyboard drives the same level, so Escape reaches both it and the
    // HUD.
    Object::Create("Keyboard")->AddComponent<KeyboardPedals>()->Drive(lm);
    // Drops any quit request left from earlier, as the fixture does not clear that flag.
    Application::ClearQuit();
    Key(KeyCode::Escape, true);
    EXPECT_TRUE(lm->paused);
    EXPECT_FALSE(Application::quitRequested());
    // Without this release the second injection would not be a new press, and the ride would stay
    // paused.
    Key(KeyCode::Escape, false);
    Key(KeyCode::Escape, true);
    EXPECT_FALSE(lm->paused);
    Key(KeyCode::Escape, false);
    // The keyboard still drives beside the HUD.
    Key(KeyCode::RightArrow, true);
    EXPECT_TRUE(car()->go);
    Application::ClearQuit();
}

TEST_F(HudTest, GoingToTheBackgroundPausesOnlyARideThatIsRacing) {
    BuildRide();
    // Hidden by hand, so that seeing it later proves the pause opened it.
    ui->pausePanel->SetActive(false);
    Engine::SendApplicationPause(true);
    EXPECT_FALSE(lm->paused) << "not racing before the first pedal press";
    Key(KeyCode::UpArrow, true);
    Frames(2);
    // The pause below means something only if the pedal press has really started the race.
    ASSERT_TRUE(lm->racing);
    Engine::SendApplicationPause(true);
    EXPECT_TRUE(lm->paused);
    EXPECT_TRUE(Shown(ui->pausePanel));
    Engine::SendApplicationPause(false);
    EXPECT_TRUE(lm->paused) << "the player resumes from the pause panel";
}

TEST_F(HudTest, AfterTheEndReturnLeavesForTheGarageAndPedalKeysDoNothing) {
    BuildRide();
    ui->GiveUp();
    Frame();
    ASSERT_FALSE(lm->playing);
    // Set to a different target first, so Garage can only come from the Return key.
    GameManager::SetMenuTarget(MenuTarget::World);
    Key(KeyCode::UpArrow, true);
    EXPECT_FALSE(ui->go);
    Key(KeyCode::Return, true);
    EXPECT_EQ(GameManager::menuTarget(), MenuTarget::Garage);
}

TEST_F(HudTest, FirstPedalPressHidesInstructionsButAnUnknownTypeShowsNothing) {
    Build(false);
    Frame();
    Object* o = ui->mobileInstructionsPanel.get();
    ui->mobileInstructionsAnimator = Ref<Animator>(o->AddComponent<Animator>());
    o->SetActive(false);
    // 7 is cast to the enum to stand for a type the HUD does not handle; it must neither open a
    // panel nor set an animator.
    ui->ShowInstructions(UIScript::InstructionType(7));
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(ui->instructionsAnimator.get(), nullptr);
    ui->ShowInstructions(UIScript::InstructionType::Mobile);
    EXPECT_TRUE(o->activeSelf());
    EXPECT_EQ(ui->instructionsAnimator.get(), ui->mobileInstructionsAnimator.get());
    // A frame without pedal input keeps the animator; only the go flag set next releases it.
    Frame();
    EXPECT_NE(ui->instructionsAnimator.get(), nullptr);
    ui->go = true;
    Frame();
    EXPECT_EQ(ui->instructionsAnimator.get(), nullptr);
}

TEST_F(HudTest, CoinCounterClimbsByAFifthOfTheGapPlusOne) {
    Build(false);
    Frame();
    EXPECT_EQ(ui->coinsText->text(), "0");
    // Each frame adds a fifth of the gap, in whole numbers, plus one. From 0 the gap of 100 adds
    // 21, then 79 adds 15 + 1 = 16 to reach 37, then 63 adds 13 to reach 50. Without the extra one
    // the count would stall at 96, where 4 / 5 is 0.
    ui->coins = 100;
    std::vector<std::string> shown;
    // The limit of 40 frames ends the loop if the counter never arrives; by the rule above it
    // needs 16.
    for (int i = 0; i < 40 && (shown.empty() || shown.back() != "100"); ++i) {
        Frame();
        shown.push_back(ui->coinsText->text());
    }
    // The range of five below would run past the end of a shorter list.
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5),
              (std::vector<std::string>{"21", "37", "50", "61", "69"}));
    EXPECT_EQ(shown.back(), "100");
}

TEST_F(HudTest, MarkersFollowProgressAndTheGhostMarkerOnlyWithAGhost) {
    Build(false);
    Frame();
    // From the marker's start at -400 to the goal at 400.
    EXPECT_FLOAT_EQ(ui->progressLength, 800.0f);
    // A marker's x is its start plus progress times the length: -400 + 0.5 * 800 = 0 and -400 +
    // 0.75 * 800 = 200. Its y keeps the value it was built with.
    ui->progress = 0.5f;
    ui->bestProgress = 0.75f;
    // A negative value means there is no ghost, while 0 is a ghost standing at the start.
    ui->ghostProgess = -1.0f;
    Frame();
    EXPECT_FLOAT_EQ(X(ui->positionMarker), 0.0f);
    EXPECT_FLOAT_EQ(X(ui->bestDistanceMarker), 200.0f);
    EXPECT_FLOAT_EQ(ui->positionMarker->GetComponent<RectTransform>()->anchoredPosition().y, 20.0f);
    EXPECT_FALSE(ui->ghostPositionMarker->object()->activeSelf());
    // Moved away from its start, so that -400 below shows the marker was really placed again.
    ui->ghostPositionMarker->GetComponent<RectTransform>()->SetAnchoredPosition({123, 20});
    ui->ghostProgess = 0.0f;
    Frame();
    EXPECT_TRUE(ui->ghostPositionMarker->object()->activeSelf());
    EXPECT_FLOAT_EQ(X(ui->ghostPositionMarker), -400.0f);
}

TEST_F(HudTest, TimeShowsTenthsEveryTenthUntilTheFinishThenHundredths) {
    Build(false);
    ui->time = 1.0f;
    Frame();
    EXPECT_EQ(ui->timeText->text(), RideTimeFormat::ToFormattedRideTimeWithTenths(1.0f));
    // Only 0.05 after the time on display, so the text must not change yet; 1.12 is more than a
    // tenth later and does change it.
    ui->time = 1.05f;
    Frame();
    EXPECT_EQ(ui->timeText->text(), RideTimeFormat::ToFormattedRideTimeWithTenths(1.0f));
    ui->time = 1.12f;
    Frame();
    EXPECT_EQ(ui->timeText->text(), RideTimeFormat::ToFormattedRideTimeWithTenths(1.12f));
    // Again only 0.05 later, but finished makes the HUD write the exact time at once.
    ui->time = 1.17f;
    ui->finished = true;
    Frame();
    EXPECT_EQ(ui->timeText->text(), RideTimeFormat::ToFormattedRideTimeWithHundredths(1.17f));
    // Rules out that both formats give the same text, which would make the check above prove
    // nothing.
    EXPECT_NE(ui->timeText->text(), RideTimeFormat::ToFormattedRideTimeWithTenths(1.17f));
}

TEST_F(HudTest, LowFuelWarningHidesWhenTheTankRunsDryInTheSameFrameOnly) {
    Build(false);
    Frame();  // the first frame hides the warning (fuel is not low)
    EXPECT_FALSE(Shown(ui->fuelLowText));
    EXPECT_EQ(ui->refuelJamsText->text(), "5");
    // Both flags rise before the same frame, so the prompt opens and the warning never appears.
    ui->fuelLow = true;
    ui->outOfFuel = true;
    Frame();
    EXPECT_FALSE(Shown(ui->fuelLowText));
    EXPECT_TRUE(Shown(ui->refuelPromptPanel));

    // Start over with both flags down, so that the next part can raise them one frame apart.
    ui->fuelLow = ui->outOfFuel = false;
    Frame();
    EXPECT_FALSE(Shown(ui->refuelPromptPanel));
    ui->fuelLow = true;
    Frame();
    EXPECT_TRUE(Shown(ui->fuelLowText));
    // This time the warning was already up when the tank ran dry, and it stays beside the prompt.
    ui->outOfFuel = true;
    Frame();
    EXPECT_TRUE(Shown(ui->fuelLowText));
    EXPECT_TRUE(Shown(ui->refuelPromptPanel));
}

TEST_F(HudTest, AdRefuelWidgetsShowOnlyWhileTheRefuelAdIsReadyAndOffered) {
    Build(false);
    Frame();
    ui->fuelLow = true;
    Frame();
    EXPECT_FALSE(Shown(ui->refuelWatchAdButton));
    EXPECT_FALSE(Shown(ui->refuelPromptWatchAdArrow));
    ads->ready = {MonetizationManager::PlacementRefuel};
    // Fuel is no longer low, yet the widgets appear, so a ready ad is enough while the offer
    // stands.
    ui->fuelLow = false;
    Frame();
    EXPECT_TRUE(Shown(ui->refuelWatchAdButton));
    EXPECT_TRUE(Shown(ui->refuelPromptWatchAdButton));
    EXPECT_TRUE(Shown(ui->refuelPromptWatchAdArrow));
    // The ad is still ready; withdrawing the offer alone must hide the button.
    ui->refuelAds = false;
    ui->fuelLow = true;
    Frame();
    EXPECT_FALSE(Shown(ui->refuelPromptWatchAdButton));
}

TEST_F(HudTest, GaugeSegmentsAndAlarm) {
    struct Case {
        float value;
        int shown;
        int alarmShown;
    };
    Build(false);
    GaugeScript* g = ui->fuelGauge.get();
    g->alarmIndicators = {Widget("alarm"), Widget("alarm")};
    // Segments shown are the value times four, rounded up: 0.51 gives 2.04 and so 3, while 0.5
    // gives exactly 2. The alarm is dark above 0.5; from there down it shows as many indicators as
    // segments, so 2 at 0.5 and 1 at 0.1.
    for (const Case& c : {Case{1.0f, 4, 0}, Case{0.51f, 3, 0}, Case{0.5f, 2, 2}, Case{0.1f, 1, 1}, Case{0.0f, 0, 0}}) {
        SCOPED_TRACE(c.value);
        ui->fuel = c.value;
        Frames(2);  // the HUD hands the value on, the gauge shows it
        int shown = 0, alarm = 0;
        for (auto& i : g->indicators) shown += i->activeSelf();
        for (auto& i : g->alarmIndicators) alarm += i->activeSelf();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(alarm, c.alarmShown);
    }
}

TEST_F(HudTest, FuelGaugeShowsItsChildrenUpToTheValue) {
    Build(false);
    Object* o = Node("fuel");
    // The cells must hang under the object before the component is added, because its indicator
    // list is already expected to be full on return, with no frame run.
    for (int i = 0; i < 5; ++i) Node("cell")->transform().SetParent(&o->transform());
    auto* f = o->AddComponent<FuelGaugeScript>();
    ASSERT_EQ(f->indicators.size(), 5u);
    // 0.41 * 5 = 2.05, which rounds up to three cells.
    f->value = 0.41f;
    Frame();
    std::vector<bool> shown;
    for (auto& i : f->indicators) shown.push_back(i->activeSelf());
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false}));
}

TEST_F(HudTest, CupMaskHeights) {
    Build(false);
    LevelCupMask* mask = ui->versusCupMask.get();
    mask->height100 = 100;
    mask->height99 = 90;
    mask->height1 = 10;
    mask->height0 = 0;
    struct Case {
        float p, height;
    };
    // From 0.01 to 0.99 the height runs evenly from 10 to 90, so 0.5 gives 10 + 0.49 / 0.98 * 80 =
    // 50. A started but tiny progress is held at 10, and 0.995 at 90; only a true 0 or 1 reaches
    // the end heights, and values beyond them are clamped.
    for (const Case& c : {Case{1.5f, 100}, Case{1.0f, 100}, Case{0.995f, 90}, Case{0.99f, 90}, Case{0.5f, 50},
                          Case{0.01f, 10}, Case{0.001f, 10}, Case{0.0f, 0}, Case{-1.0f, 0}}) {
        SCOPED_TRACE(c.p);
        mask->SetProgress(c.p);
        auto* rt = mask->GetComponent<RectTransform>();
        EXPECT_NEAR(rt->sizeDelta().y, c.height, 1e-3);
        // Only the height may change; 100 is the width every fixture node gets by default.
        EXPECT_FLOAT_EQ(rt->sizeDelta().x, 100.0f);
    }
}

TEST_F(HudTest, VersusPanelForOwnBestAndForAnotherPlayer) {
    Build(false);
    Frame();
    GhostMetadata own;
    own.personalBest = true;
    own.distance = 321;
    own.time = 65.3f;
    own.progress = 0.5f;
    // With these two heights a progress of 0.5 puts the cup mask at 50.
    ui->versusCupMask->height99 = 90;
    ui->versusCupMask->height1 = 10;
    ui->ShowVersusPanel(own);
    EXPECT_TRUE(Shown(ui->versusPanel));
    EXPECT_TRUE(Shown(ui->versusCup));
    EXPECT_FALSE(Shown(ui->versusPicture));
    EXPECT_EQ(ui->versusDistanceText->text(), "321" + ui->m);
    EXPECT_EQ(ui->versusTimeText->text(), RideTimeFormat::ToFormattedRideTimeWithHundredths(65.3f));
    EXPECT_NEAR(ui->versusCupMask->GetComponent<RectTransform>()->sizeDelta().y, 50.0f, 1e-3);

    // personalBest is left at its default, so the panel treats this ghost as another player's: no
    // cup, but a label with the nick.
    GhostMetadata other;
    other.nick = "Tove";
    ui->ShowVersusPanel(other);
    EXPECT_FALSE(Shown(ui->versusCup));
    EXPECT_TRUE(Shown(ui->versusLabel));
    EXPECT_EQ(ui->versusNameText->text(), "Tove");
}

TEST_F(HudTest, CoinTotalFollowsStateChangesAndTheDoublerTimerItsRemainingTime) {
    Build(false);
    Object* header = Node("coins");
    auto* c = header->AddComponent<Coins>();
    c->text = Label("total");
    c->coinDoublerTimer = Widget("timer");
    c->coinDoublerTimerText = Label("timerText");
    // Hidden first, so that the timer can appear only through a running doubler.
    c->coinDoublerTimer->SetActive(false);
    GameManager::SetCoins(1234);
    GameManager::StateChanged();
    // 15 frames advance 0.3 seconds, which must be enough for the header to show the new total.
    Frames(15);
    EXPECT_EQ(c->text->text(), "1234");
    EXPECT_FALSE(Shown(c->coinDoublerTimer));

    GameManager::SetCoinDoublerValidTimestamp(DateTimeExtenstions::Now() + 600);
    Frames(15);
    EXPECT_TRUE(Shown(c->coinDoublerTimer));
    // rfind with position 0 tests for a prefix; the remaining time after it changes with the clock
    // and is left out.
    EXPECT_EQ(c->coinDoublerTimerText->text().rfind(Localization::GetText("coinDoubler.for") + " ", 0), 0u)
        << c->coinDoublerTimerText->text();
    // The margin of ten below 600 allows for clock time passing while the test runs.
    EXPECT_GT(c->_coinDoublerValidTime, 590);

    // A timestamp of 0 lies far in the past, and the remaining time must then be 0 rather than
    // negative.
    GameManager::SetCoinDoublerValidTimestamp(0);
    Frames(15);
    EXPECT_FALSE(Shown(c->coinDoublerTimer));
    EXPECT_EQ(c->_coinDoublerValidTime, 0);
}

}  // namespace
