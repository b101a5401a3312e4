// The tutorials in the menu as shipped: the overlay part over the level summary, garage, upgrade
// and purchase parts; when each tutorial starts, moves on and ends; the hole that lets touches
// through; pictures of a step and of the free gift.
#include <cmath>

#include "WidgetsFixture.h"
#include "engine/core/Log.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "game/hud/SwapIvertedInstructions.h"
#include "game/localization/Localization.h"
#include "game/menus/Instructor.h"
#include "game/menus/ModalPanel.h"
#include "game/menus/StarScript.h"
#include "game/menus/Tutorial.h"
#include "game/menus/UpgradeScript.h"

namespace skarvel::widgetstest {
namespace {

// Puts the menu into the situations a player passes through and checks which tutorial step, if one
// is due, is then shown. Load() builds the parts with the overlay and finds the panels, so it
// comes before the other helpers of the class. Progress is set directly through scores, coins and
// upgrade levels; Open() then shows one panel and runs the trigger that judges the new situation.
// ExpectHoleOn() compares the overlay with the control the step names. The last test builds a
// scene of its own, without tutorials, for the swapped instruction pictures.
const char* kPanels = R"({"include": "@scenes/parts/LevelSummary"},
     {"include": "@scenes/parts/Garage"},
     {"include": "@scenes/parts/Upgrades"},
     {"include": "@scenes/parts/PurchaseAlert"},
     {"include": "@scenes/parts/Converter"},
     {"include": "@scenes/parts/FreeGift"},
     {"include": "@scenes/parts/RateStars"},
     {"include": "@scenes/parts/ModalPanel"})";

// The pointers refer to objects of the scene built last and own nothing, so a test that restarts
// has to call Load() again before using them.
class Tutorials : public WidgetsTest {
protected:
    Instructor* instructor = nullptr;
    BasicMenuTutorial* basic = nullptr;
    UpgradeMenuTutorial* upgrade = nullptr;
    Object *summary = nullptr, *cars = nullptr, *upgrades = nullptr, *alert = nullptr;

    void Load(bool enabled = true) {
        // Set before the build, so the tutorials find the switch in place when the scene starts.
        link.config.tutorialEnabled = enabled;
        Build(kPanels, R"({"include": "@scenes/parts/Tutorials"})");
        instructor = Instructor::instance();
        ASSERT_NE(instructor, nullptr);
        basic = FindObjectOfType<BasicMenuTutorial>();
        upgrade = FindObjectOfType<UpgradeMenuTutorial>();
        ASSERT_TRUE(basic && upgrade);
        summary = Named("levelSummaryPanel");
        cars = Named("carPanel");
        upgrades = Named("upgradePanel");
        alert = Named("purchaseAlert");
        ASSERT_TRUE(summary && cars && upgrades && alert);
        // Fixes the vehicle whose upgrades the tutorial looks at; a later test expects it to be
        // "rusty".
        GameManager::SelectVehicle(GameManager::settings()->freeVehicle.get());
        // None of the three panels equals null, so this hides them all and leaves the plain world
        // view as the starting point.
        Open(nullptr);
    }
    // One panel of the menu shown, as the menu's navigation leaves it, then the trigger it runs.
    void Open(Object* panel) {
        for (Object* p : {summary, cars, upgrades}) p->SetActive(p == panel);
        // The rows are set up after the panel is shown and before the trigger, since levels or
        // coins may have changed since the last visit.
        if (panel == upgrades)
            for (UpgradeScript* row : FindObjectsOfType<UpgradeScript>()) row->Init();
        Tutorial::Trigger();
        // Gives the overlay time to move and settle before its position is measured.
        Frames(20);
    }
    // The overlay's object stays in the scene; whether the tutorial is visible is told by its
    // canvas.
    bool Showing() const { return instructor->canvas && instructor->canvas->enabled(); }
    TutorialStep* Step(const std::string& id) const {
        Object* o = Named(id);
        return o ? o->GetComponent<TutorialStep>() : nullptr;
    }
    // The scores are copied, changed and set back whole, so results of other levels survive. An
    // unfinished ride still leaves an entry, which is how a level counts as played but not
    // completed.
    static void SetScore(const std::string& level, bool completed) {
        auto scores = GameManager::bestScores();
        scores[level] = PlayerData::Score(completed ? 1.0f : 0.4f, completed, 300, 40.0f);
        GameManager::SetBestScores(scores);
    }
    // The hole is over the step's control, and the arrow mirrored on the left half.
    void ExpectHoleOn(const std::string& stepId) {
        TutorialStep* step = Step(stepId);
        ASSERT_NE(step, nullptr) << stepId;
        ASSERT_TRUE(Showing()) << stepId;
        EXPECT_EQ(instructor->lastStep.get(), step) << stepId;
        // The hole is expected right on the control, so this suits steps without an offset. The
        // test that sets an offset measures the hole itself.
        const Vector2 control = RectTransform::Of(step->control->object())->worldRect().center();
        const Rect hole = instructor->clearMask->worldRect();
        EXPECT_NEAR(hole.center().x, control.x, 1.0f) << stepId;
        EXPECT_NEAR(hole.center().y, control.y, 1.0f) << stepId;
        EXPECT_NEAR(hole.width, step->screenSize(), 1.0f) << stepId;
        // With a screen 1280 wide, a control at x = 500 gives -1 and one at 640 gives 1, because
        // the exact middle counts as right.
        const float mirror = instructor->arrowPosition->object()->transform().localScale().x;
        EXPECT_EQ(mirror, control.x < Screen::width() / 2.0f ? -1.0f : 1.0f) << stepId;
        EXPECT_EQ(instructor->bubbleText->text(), Localization::GetText(step->text)) << stepId;
    }
    // Gives null when nothing takes the touch at that point, so callers check before using the
    // result.
    static Object* HitAt(Vector2 p) { return EventSystem::current()->Raycast(p).object; }
};

TEST_F(Tutorials, ThePartWiresEveryStepAndStartsHidden) {
    // Opened before Load(), because the errors to catch are logged while the scene is built.
    Log::Capture log;
    Load();
    // Errors name what is not wired (an id, a type, a picture).
    for (auto& line : log.lines()) EXPECT_LT(line.level, LogLevel::Error) << line.text;
    for (auto* s : {basic->levelSelect.get(), basic->vehicleSelect.get(), basic->play.get(), upgrade->vehicleSelect.get(),
                    upgrade->upgradeSpeed.get(), upgrade->upgradePower.get(), upgrade->confirmPurchase.get()}) {
        // Stops here on a missing step, as the next checks read through the pointer.
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->control.get(), nullptr) << s->object()->name;
        EXPECT_FALSE(s->text.empty()) << s->object()->name;
    }
    EXPECT_TRUE(basic->levelSummary && basic->vehicles && basic->upgrades);
    EXPECT_TRUE(upgrade->vehicles && upgrade->upgrades && upgrade->purchaseAlert);
    EXPECT_FALSE(Showing());
    EXPECT_TRUE(instructor->animationExited) << "the idle state reports the end of an exit";
}

TEST_F(Tutorials, NothingRunsWhileTheConfigurationTurnsThemOff) {
    Load(false);
    Open(summary);
    EXPECT_FALSE(Showing());
    // Stronger than being hidden: no step was chosen at all.
    EXPECT_EQ(instructor->lastStep.get(), nullptr);
    // The summary's play button takes touches as usual.
    Object* play = Step("tutorialLevelSelect")->control->object();
    // The ray may meet the button or a picture inside it, and a touch on either works the button.
    EXPECT_TRUE(HitAt(Centre(play))->transform().IsChildOf(&play->transform()) || HitAt(Centre(play)) == play);
}

TEST_F(Tutorials, ANewPlayerIsLedFromTheSummaryToPlayUntilTheFirstLevelIsCompleted) {
    Load();
    EXPECT_FALSE(Showing()) << "the world view alone asks for nothing";
    // The step follows from the panel on show, so opening the summary is enough to bring up its
    // hint.
    Open(summary);
    ExpectHoleOn("tutorialLevelSelect");

    // Only the control under the hole takes touches; the dimmed rest swallows them.
    Object* play = Step("tutorialLevelSelect")->control->object();
    Object* hit = HitAt(Centre(play));
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == play || hit->transform().IsChildOf(&play->transform())) << hit->name;
    // A point near the screen's corner lies far from the hole, so the touch has to end in the
    // overlay and not in the menu beneath.
    Object* corner = HitAt({5, 5});
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->transform().IsChildOf(&instructor->transform())) << corner->name;

    // The same situation again changes nothing.
    Tutorial::Trigger();
    Frames(5);
    ExpectHoleOn("tutorialLevelSelect");

    // No progress is made between these panels; each one simply has its own step.
    Open(cars);
    ExpectHoleOn("tutorialVehicleSelect");
    Open(upgrades);
    ExpectHoleOn("tutorialPlay");

    // The first ride finished the level: the tutorial is over for good.
    SetScore("forest01", true);
    Open(summary);
    EXPECT_FALSE(Showing());
    EXPECT_EQ(instructor->lastStep.get(), nullptr);
    // A second panel is tried as well, since its step could come up even if the summary's stayed
    // away.
    Open(upgrades);
    EXPECT_FALSE(Showing());
}

TEST_F(Tutorials, TheGarageShowsTheUpgradeTutorialOnceAndNeverAgain) {
    Load();
    // Completing the first level ends the basic tutorial, so whatever shows from here on belongs
    // to the upgrade one.
    SetScore("forest01", true);
    // Before the second level was played there is nothing to upgrade for.
    Open(cars);
    EXPECT_FALSE(Showing());

    // Played but not completed is the state that starts this tutorial: the first level is done and
    // the second was tried.
    SetScore("forest02", false);
    // Enough coins for the tap below to lead to the purchase alert.
    GameManager::SetCoins(100000);
    Open(cars);
    ExpectHoleOn("tutorialVehicleSelect");
    Open(upgrades);
    ExpectHoleOn("tutorialUpgradeSpeed");

    // A tap in the hole opens the purchase alert, and the hole moves to its confirm button.
    Tap(Centre(Step("tutorialUpgradeSpeed")->control->object()));
    Frames(20);
    ASSERT_TRUE(Shown(alert));
    ExpectHoleOn("tutorialConfirmPurchase");
    // Closed without buying: back to the speed upgrade, without the alert saying so.
    alert->SetActive(false);
    Frames(20);
    ExpectHoleOn("tutorialUpgradeSpeed");

    // Speed bought: on to power; power bought: over.
    const std::string rusty = UpgradeMenuTutorial::SelectedVehicle();
    EXPECT_EQ(rusty, "rusty");
    // The level is set directly, without the alert. Index 0 is the speed upgrade and index 3 the
    // power one, as the steps after each change show.
    GameManager::SetUpgradeLevel(rusty, 0, 2, true);
    Open(upgrades);
    ExpectHoleOn("tutorialUpgradePower");
    GameManager::SetUpgradeLevel(rusty, 3, 2, true);
    Open(upgrades);
    EXPECT_FALSE(Showing());
    // Back in the garage, where the tutorial began, it must not start over.
    Open(cars);
    EXPECT_FALSE(Showing());
}

TEST_F(Tutorials, CompletingTheSecondLevelEndsTheUpgradeTutorialUnbought) {
    Load();
    SetScore("forest01", true);
    SetScore("forest02", false);
    Open(upgrades);
    ExpectHoleOn("tutorialUpgradeSpeed");
    // No upgrade was bought here, so the completed level alone has to end the tutorial.
    SetScore("forest02", true);
    Open(upgrades);
    EXPECT_FALSE(Showing());
}

TEST_F(Tutorials, AHoleOnTheLeftHalfMirrorsTheArrow) {
    Load();
    // The summary's hole moved well into the left half.
    TutorialStep* step = Step("tutorialLevelSelect");
    ASSERT_NE(step, nullptr);
    // The offset moves the hole and not the control, so the arrow has to follow the side the hole
    // is on.
    step->offset = {-1200, 0, 0};
    Open(summary);
    ASSERT_TRUE(Showing());
    const Rect hole = instructor->clearMask->worldRect();
    // Checked first, so a changed layout fails here and not as a puzzling arrow direction.
    ASSERT_LT(hole.center().x, Screen::width() / 2.0f);
    EXPECT_EQ(instructor->arrowPosition->object()->transform().localScale().x, -1.0f);
    // The arrow sits on the hole's edge, pointing in.
    EXPECT_FLOAT_EQ(instructor->arrowOffset->anchoredPosition().x, -0.5f * instructor->clearMask->sizeDelta().x);
    step->offset = {1200, 0, 0};
    // Another panel is opened in between so that the step changes; coming back to the summary then
    // places the hole with the new offset.
    Open(cars);
    Open(summary);
    EXPECT_GT(instructor->clearMask->worldRect().center().x, Screen::width() / 2.0f);
    EXPECT_EQ(instructor->arrowPosition->object()->transform().localScale().x, 1.0f);
}

TEST_F(Tutorials, ADialogHidesTheHoleUntilItIsGone) {
    Load();
    Open(summary);
    ExpectHoleOn("tutorialLevelSelect");
    ModalPanel::Options o;
    o.message = std::string("?");
    o.yesAction = [](ModalPanel* p) { p->Dismiss(); };
    ModalPanel::instance()->Show(o);
    Frames(20);
    // No trigger ran since the dialog opened, so the instructor must have hidden itself while a
    // dialog is up.
    EXPECT_FALSE(Showing());
    ModalPanel::instance()->Dismiss();
    // Again without a trigger: once the dialog has gone, the same step has to return by itself.
    Frames(30);
    ExpectHoleOn("tutorialLevelSelect");
}

// Every text of the free gift, the rating prompt and the tutorial's hint on screen and readable,
// from the smallest phone to a large TV, and at 4:3.
TEST_F(Tutorials, FitTheScreensTheGameRunsOn) {
    struct Size {
        int w, h;
    } sizes[] = {{800, 480}, {1280, 720}, {1024, 768}, {2560, 1440}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        // Each size gets a fresh start, so nothing laid out or triggered for the previous screen
        // carries over.
        Restart();
        Screen::SetSize(size.w, size.h);
        Load();
        auto expectReadable = [&](Object* root, const char* what) {
            // Counted so that a panel with no visible text fails and does not pass for having
            // nothing to measure.
            int texts = 0;
            for (Text* t : root->GetComponentsInChildren<Text>()) {
                if (!t->object()->activeInHierarchy() || t->text().empty()) continue;
                ++texts;
                const Rect r = t->GetComponent<RectTransform>()->worldRect();
                EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.max().x <= size.w + 0.5f && r.max().y <= size.h + 0.5f)
                    << what << ": '" << t->text() << "' leaves the screen";
                // The size is checked in screen pixels: 20 units at 0.5 pixels each are exactly 10
                // and still pass.
                EXPECT_GE(t->fontSize * t->GetComponent<RectTransform>()->pixelsPerUnit(), 10.0f) << what << ": " << t->text();
            }
            EXPECT_GT(texts, 0) << what;
        };
        // Both contents are shown inside the shared dialog, so one is dismissed and given frames
        // to leave before the next goes in.
        for (const char* content : {"freeGiftPopUp", "rateStarsPanel"}) {
            ModalPanel::Options o;
            o.contentTransform = RectTransform::Of(Named(content));
            o.yesAction = [](ModalPanel* p) { p->Dismiss(); };
            ModalPanel::instance()->Show(o);
            Frames(10);
            expectReadable(Named(content), content);
            ModalPanel::instance()->Dismiss();
            Frames(10);
        }
        Open(summary);
        ASSERT_TRUE(Showing());
        expectReadable(instructor->bubble->object(), "hint");
    }
}

TEST_F(Tutorials, KeepsPicturesOfAStepAndOfTheFreeGift) {
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) GTEST_SKIP() << "no headless GL: " << why;
    Screen::SetSize(1280, 720);
    Load();
    // The first level completed and the second only tried bring up the speed upgrade step on the
    // panel opened below.
    SetScore("forest01", true);
    SetScore("forest02", false);
    Open(upgrades);
    Frames(30);
    // Makes sure the picture is of the intended step before it is saved.
    ExpectHoleOn("tutorialUpgradeSpeed");
    Image shot;
    ASSERT_TRUE(device->ReadScreen(shot));
    const std::string dirOut = std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_widgets/";
    ASSERT_TRUE(shot.SavePng(dirOut + "tutorial_step.png"));
    // Dimmed far from the hole, bright in it.
    auto luma = [&shot](Vector2 p) {
        // Screen positions count up from the bottom while picture rows count down from the top. In
        // a picture 720 high, y = 100 is row 619.
        const uint8_t* px = shot.At(int(p.x), shot.height - 1 - int(p.y));
        // A plain average of the three channels in whole numbers: 90, 60 and 40 give 63, just
        // above the limit of 60.
        return (px[0] + px[1] + px[2]) / 3;
    };
    const Vector2 hole = instructor->clearMask->worldRect().center();
    EXPECT_GT(luma(hole), 60) << "see " << dirOut;

    // The free gift as the menu shows it.
    Open(nullptr);
    link.config.freeGift = 3;
    // The gift is set in the configuration and its ad reported ready before the dialog opens, so
    // the content is drawn as an offer that can be taken.
    ads->ready = {"freeGift"};
    ModalPanel::Options o;
    o.contentTransform = RectTransform::Of(Named("freeGiftPopUp"));
    o.yesAction = [](ModalPanel* p) { p->Dismiss(); };
    ModalPanel::instance()->Show(o);
    Frames(30);
    ASSERT_TRUE(device->ReadScreen(shot));
    ASSERT_TRUE(shot.SavePng(dirOut + "free_gift.png"));

    // And the rating prompt with three stars lit, for a look.
    ModalPanel::Options rate;
    rate.contentTransform = RectTransform::Of(Named("rateStarsPanel"));
    rate.customAction = [](ModalPanel*, int32_t) {};
    ModalPanel::instance()->Show(rate);
    Frames(30);
    // Indices start at 0, so this presses the third star.
    if (auto* stars = FindObjectOfType<StarsScript>()) stars->OnPointerDown(stars->stars[2].get());
    Frames(2);
    ASSERT_TRUE(device->ReadScreen(shot));
    EXPECT_TRUE(shot.SavePng(dirOut + "rate_stars.png"));
}

TEST_F(Tutorials, InvertedControlsSwapTheInstructionPictures) {
    // The two settings are tried in all four combinations, so a swap of the pedals that also moved
    // the tilt pictures, or the reverse, would show.
    struct Case {
        int tilt, pedals;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tilt) + std::to_string(c.pedals));
        Restart();
        // Written after the restart and before the build, so the component finds them when the
        // scene starts.
        Preferences::SetInt("InvertedTilt", c.tilt);
        Preferences::SetInt("InvertedAcceleration", c.pedals);
        Build(R"({"name": "pictures", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
              {"type": "SwapIvertedInstructions", "accelerate": ["#gas"], "decelerate": ["#brake"], "tiltForward": ["#forward"], "tiltBackward": ["#backward"]}],
            "children": [
              {"name": "gas", "id": "gas", "components": [{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "anchoredPosition": [-40, 40], "sizeDelta": [200, 60]}]},
              {"name": "brake", "id": "brake", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [40, 40], "sizeDelta": [200, 60]}]},
              {"name": "tilts", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [0, 100]}],
               "children": [
                {"name": "forward", "id": "forward", "components": [{"type": "RectTransform", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "pivot": [1, 0.5], "anchoredPosition": [-40, 0], "sizeDelta": [300, 60]}]}]},
              {"name": "backward", "id": "backward", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "anchoredPosition": [40, 0], "sizeDelta": [300, 60]}]}]})");
        Frames(1);
        auto centre = [](const char* n) { return Centre(Named(n)); };
        const float w = float(Screen::width());
        // Both sides of the comparison flip together: with pedals 0 the gas picture is on the
        // right and the test reads true == true; with 1 it is on the left and reads false ==
        // false.
        EXPECT_EQ(centre("gas").x > w / 2, c.pedals == 0);
        EXPECT_EQ(centre("brake").x < w / 2, c.pedals == 0);
        EXPECT_EQ(centre("forward").x > w / 2, c.tilt == 0);
        EXPECT_EQ(centre("backward").x < w / 2, c.tilt == 0);
        // The pictures trade parents too.
        EXPECT_EQ(Named("forward")->transform().parent()->object()->name, c.tilt ? "pictures" : "tilts");
        // Sizes stay with the pictures.
        EXPECT_FLOAT_EQ(RectTransform::Of(Named("forward"))->rect().width, 300);
    }
}

}  // namespace
}  // namespace skarvel::widgetstest
