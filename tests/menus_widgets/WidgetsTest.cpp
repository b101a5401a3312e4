// The menu widgets: the rating stars and what reaches the rating prompt, the free gift with its
// doubling and its interval across a restart, the key helper, the navigation switch and the
// options toggle.
#include "WidgetsFixture.h"
#include "engine/animation/Animator.h"
#include "engine/content/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/menus/FreeGiftScript.h"
#include "game/menus/KeyboardButtonScript.h"
#include "game/menus/ModalPanel.h"
#include "game/menus/MoreOptions.h"
#include "game/menus/NavigationScript.h"
#include "game/menus/StarScript.h"

namespace skarvel::widgetstest {
namespace {

// The star rating runs inside the modal dialog: Open shows the panel as the dialog's content and
// records each answer the custom action receives. Tests then drive the stars either by calling the
// pointer handlers directly or by tapping through the input system.
class Stars : public WidgetsTest {
protected:
    // Points into the scene that Open built last, so Open has to run again after an engine reset
    // before this is used.
    StarsScript* stars = nullptr;
    std::vector<int32_t> rated;  // what reached the dialog's custom action

    // Returns void because the fatal gtest assertions can only be used in a void function; results
    // are left in the fields instead.
    void Open() {
        Build(R"({"include": "@scenes/parts/ModalPanel"}, {"include": "@scenes/parts/RateStars"})");
        ModalPanel* panel = ModalPanel::instance();
        ASSERT_NE(panel, nullptr);
        ModalPanel::Options o;
        o.contentTransform = RectTransform::Of(Named("rateStarsPanel"));
        o.customAction = [this](ModalPanel*, int32_t rate) { rated.push_back(rate); };
        panel->Show(o);
        // Ten frames of 1/30 second give the dialog a third of a second to come up before the
        // stars are looked up.
        Frames(10);
        stars = FindObjectOfType<StarsScript>();
        ASSERT_NE(stars, nullptr);
        ASSERT_EQ(stars->stars.size(), 5u);
    }
    // Counts from one, as a rating does: Star(4) is index 3 of the vector. Nothing checks the
    // range, so k must stay within 1 to 5, the size Open asserts.
    StarScript* Star(int k) { return stars->stars[size_t(k - 1)].get(); }
    // One character per star from the lowest up, so a rating of four reads "****." and a gap in
    // the row would show as well.
    std::string Lit() const {
        std::string s;
        for (auto& star : stars->stars) s += star->highlighted() ? '*' : '.';
        return s;
    }
};

TEST_F(Stars, PressesDragsAndReleasesDecideTheRating) {
    // Events on stars: E enter, D down, U up (on the star the press began on), X exit.
    struct Case {
        const char* name;
        std::vector<std::pair<char, int>> events;
        // Holds each call to the custom action in order: an empty list means it must not be
        // called, and a second answer would show up as an extra entry.
        std::vector<int32_t> rated;
        const char* lit;
    } cases[] = {
        {"tap on four", {{'E', 4}, {'D', 4}, {'U', 4}}, {4}, "****."},
        {"drag from two to five", {{'E', 2}, {'D', 2}, {'X', 2}, {'E', 5}, {'U', 2}}, {5}, "*****"},
        {"drag off the stars", {{'E', 3}, {'D', 3}, {'X', 3}, {'U', 3}}, {}, "....."},
        {"a hover without a press", {{'E', 3}, {'X', 3}}, {}, "....."},
        {"locked after the first rating", {{'E', 4}, {'D', 4}, {'U', 4}, {'X', 4}, {'E', 2}, {'D', 2}, {'U', 2}}, {4}, "****."},
        // Lower stars entered after a higher one keep the higher ones lit until the exit.
        {"back from five to two", {{'E', 5}, {'D', 5}, {'X', 5}, {'E', 2}, {'U', 5}}, {2}, "**..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh scene because done stays set once a rating was given and would
        // lock the stars for the next case.
        Engine::Reset();
        rated.clear();
        Open();
        // The handlers get the star the event belongs to, not the one under the pointer. In the
        // drag from two to five the release goes to star 2, yet 5 is expected, so the rating must
        // come from the star entered last. After an exit with no new enter there is none, and the
        // release rates nothing.
        for (auto [kind, k] : c.events) {
            switch (kind) {
                case 'E': stars->OnPointerEnter(Star(k)); break;
                case 'D': stars->OnPointerDown(Star(k)); break;
                case 'U': stars->OnPointerUp(Star(k)); break;
                case 'X': stars->OnPointerExit(Star(k)); break;
            }
        }
        EXPECT_EQ(rated, c.rated);
        EXPECT_EQ(Lit(), c.lit);
        // The prompt is done exactly when an answer went out; a drag off the stars or a bare hover
        // leaves it open for another try.
        EXPECT_EQ(stars->done, !c.rated.empty());
    }
}

// Unlike the table of events above, this goes through injected mouse input, so the raycast and the
// event system have to deliver the press to the star.
TEST_F(Stars, ATapOnAStarReachesThePromptsCustomAction) {
    Open();
    Tap(Centre(Star(3)->object()));
    EXPECT_EQ(rated, std::vector<int32_t>{3});
    EXPECT_EQ(Lit(), "***..");
    // A second tap changes nothing: one answer per prompt.
    Tap(Centre(Star(5)->object()));
    EXPECT_EQ(rated, std::vector<int32_t>{3});
}

class FreeGift : public WidgetsTest {
protected:
    FreeGiftScript* gift = nullptr;
    Object* popUp = nullptr;

    // Kept apart from Open so that a test can read the gem balance, or the wait time, before the
    // opening grants anything. The pop-up is searched by name with inactive objects included.
    void Load() {
        Build(R"({"include": "@scenes/parts/ModalPanel"}, {"include": "@scenes/parts/FreeGift"})");
        popUp = Named("freeGiftPopUp");
        ASSERT_NE(popUp, nullptr);
        gift = popUp->GetComponent<FreeGiftScript>();
        ASSERT_NE(gift, nullptr);
    }
    // As the menu opens it: the pop-up as the dialog's content with a yes button that dismisses.
    void Open() {
        ModalPanel::Options o;
        o.contentTransform = RectTransform::Of(popUp);
        o.yesAction = [](ModalPanel* p) { p->Dismiss(); };
        ModalPanel::instance()->Show(o);
        Frames(10);
    }
    // The amount on the label, which tests compare separately from the balance: the label shows
    // this gift only, the balance is the player's total.
    std::string Jams() const { return gift->jamsText->text(); }
    bool DoubleShown() const { return Shown(gift->doubleButton->object()); }
};

TEST_F(FreeGift, OpeningGrantsTheGiftAndAWatchedAdDoublesIt) {
    struct Case {
        const char* name;
        bool ready;
        AdResult result;
        int extra;  // gems the ad adds
        const char* jams;
        // Only a watched ad uses up the offer; after a skipped or failed one the button stays.
        bool doubleAfter;
    } cases[] = {
        {"watched", true, AdResult::Finished, 3, "6", false},
        {"skipped", true, AdResult::Skipped, 0, "3", true},
        {"failed", true, AdResult::Failed, 0, "3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restart rather than a bare engine reset, since the ads service has to be registered
        // again for the double button to have an ad.
        Restart();
        ads->ready = {"freeGift"};
        ads->result = c.result;
        ads->shown.clear();
        link.config.freeGift = 3;
        Load();
        // Gems are saved with the profile and outlive an engine reset, so each case measures from
        // the balance it finds. With a gift of 3, a watched ad ends at before + 3 + 3 and a
        // skipped one at before + 3.
        const int32_t before = GameManager::gems();
        Open();
        EXPECT_EQ(GameManager::gems(), before + 3);
        EXPECT_EQ(Jams(), "3");
        ASSERT_TRUE(DoubleShown());
        EXPECT_FALSE(gift->transaction.empty());

        // The fake ad reports its result inside Show, so the outcome is settled by the time Tap
        // returns.
        Tap(Centre(gift->doubleButton->object()));
        EXPECT_EQ(ads->shown, std::vector<std::string>{"freeGift"});
        EXPECT_EQ(GameManager::gems(), before + 3 + c.extra);
        EXPECT_EQ(Jams(), c.jams);
        EXPECT_EQ(DoubleShown(), c.doubleAfter);
    }
}

TEST_F(FreeGift, NoAdNoDoublingAndEachOpeningIsOneGift) {
    // No placement is listed as ready in this test, which is what keeps the double button hidden.
    link.config.freeGift = 5;
    Load();
    const int32_t before = GameManager::gems();
    Open();
    EXPECT_FALSE(DoubleShown());
    EXPECT_EQ(Jams(), "5");
    // Frames and a dismissal grant nothing more; the next opening is a new gift.
    Frames(20);
    ModalPanel::instance()->Dismiss();
    Frames(20);
    EXPECT_EQ(GameManager::gems(), before + 5);
    // A copy, because the next opening replaces the transaction on the same component.
    const std::string first = gift->transaction;
    Open();
    EXPECT_EQ(GameManager::gems(), before + 10);
    EXPECT_NE(gift->transaction, first);
}

TEST_F(FreeGift, TheIntervalSurvivesARestart) {
    link.config.freeGift = 3;
    link.config.freeGiftInterval = 14400;
    Load();
    EXPECT_EQ(GameManager::freeGiftWaitTime(), 0) << "a new profile has a gift waiting";
    Open();
    const int64_t wait = GameManager::freeGiftWaitTime();
    // The lower bound leaves room for the clock to move on between the grant and the reading.
    EXPECT_GE(wait, 14400 - 2);
    EXPECT_LE(wait, 14400);
    const int32_t gems = GameManager::gems();

    // The app closes (the profile was saved by the gift) and starts again.
    Engine::Reset();
    // Checked before the balance is asked for, so the values below can't come from the manager
    // that existed before the reset.
    EXPECT_FALSE(GameManager::HasInstance());
    EXPECT_EQ(GameManager::gems(), gems);
    EXPECT_GE(GameManager::freeGiftWaitTime(), 14400 - 4);
    // The wait may only shrink: a restart that began the interval anew could exceed the earlier
    // reading.
    EXPECT_LE(GameManager::freeGiftWaitTime(), wait);

    // Once the interval has passed, a gift is waiting again.
    link.config.freeGiftInterval = 0;
    EXPECT_EQ(GameManager::freeGiftWaitTime(), 0);
}

class Keys : public WidgetsTest {};

TEST_F(Keys, ListedKeysClickTheButtonAndConsumeAllKeysSwallowsTheRest) {
    struct Case {
        const char* name;
        KeyCode pressed;
        bool interactable;
        bool consumeAllKeys;
        // What OnKeyDown returns, which is separate from clicking: a swallowed key counts as taken
        // with no click, and a listed key is taken even when swallowing is off.
        bool taken;
        int clicks;
    } cases[] = {
        {"listed key", KeyCode::Return, true, true, true, 1},
        {"listed key, not swallowing", KeyCode::Return, true, false, true, 1},
        {"other key swallowed", KeyCode::Escape, true, true, true, 0},
        {"other key passed on", KeyCode::Escape, true, false, false, 0},
        {"listed key on a button that ignores clicks", KeyCode::Return, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        Build(R"({"name": "button", "components": [
            {"type": "RectTransform", "sizeDelta": [300, 120]}, {"type": "Image"}, {"type": "Button"},
            {"type": "KeyboardButtonScript", "keys": [3, 66]}]})");
        auto* script = FindObjectOfType<KeyboardButtonScript>();
        ASSERT_NE(script, nullptr);
        // Pins how the numbers in the scene's key list are read, and that their order is kept.
        ASSERT_EQ(script->keys, (std::vector<KeyCode>{KeyCode::Return, KeyCode::JoystickButton0}));
        script->consumeAllKeys = c.consumeAllKeys;
        auto* button = script->GetComponent<Button>();
        button->interactable = c.interactable;
        int clicks = 0;
        button->onClick.AddListener([&clicks] { ++clicks; });
        Input::InjectKey(c.pressed, true);
        // Only the input is stepped, no engine frame is run, so the single OnKeyDown call below is
        // the test's own and the click count is exact.
        Input::NewFrame();
        EXPECT_EQ(script->OnKeyDown(), c.taken);
        // Released so that the key isn't still held when the next case begins.
        Input::InjectKey(c.pressed, false);
        Input::NewFrame();
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(Keys, TheDefaultListensToNoKeyAndSwallowsEveryOne) {
    Build(R"({"name": "panel", "components": [{"type": "RectTransform"}, {"type": "KeyboardButtonScript"}]})");
    auto* script = FindObjectOfType<KeyboardButtonScript>();
    ASSERT_NE(script, nullptr);
    // The default is a list holding None, not an empty list. Space therefore matches nothing and
    // is taken only because consumeAllKeys starts out true.
    EXPECT_EQ(script->keys, std::vector<KeyCode>{KeyCode::None});
    EXPECT_TRUE(script->consumeAllKeys);
    Input::InjectKey(KeyCode::Space, true);
    Input::NewFrame();
    EXPECT_TRUE(script->OnKeyDown());
    Input::InjectKey(KeyCode::Space, false);
    Input::NewFrame();
}

TEST_F(Keys, ArrowKeysMoveFocusOnATvOnly) {
    for (bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "tv" : "phone");
        Engine::Reset();
        Settings::ClearOverrides();
        if (tv) Settings::Override("platform.tv", "true");
        // Comes after the override and before the scene is built, so the helper starts over with
        // the platform setting already in place.
        AndroidHelper::Reset();
        Build(R"({"name": "menu", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "NavigationScript"}],
          "children": [
            {"name": "left", "id": "leftButton", "components": [{"type": "RectTransform", "anchoredPosition": [-300, 0], "sizeDelta": [200, 100]}, {"type": "Image"}, {"type": "Button"}]},
            {"name": "right", "active": false, "components": [{"type": "RectTransform", "anchoredPosition": [300, 0], "sizeDelta": [200, 100]}, {"type": "Image"}, {"type": "Button"}]}]})");
        Object* left = Object::Find("left");
        ASSERT_NE(left, nullptr);
        // The inactive button counts too once it shows.
        Object* right = nullptr;
        // Walks the siblings by hand to reach the button while it is still inactive.
        for (Transform* t : left->transform().parent()->children())
            if (t->object()->name == "right") right = t->object();
        ASSERT_NE(right, nullptr);
        right->SetActive(true);
        Frames(1);
        EventSystem* events = EventSystem::current();
        ASSERT_NE(events, nullptr);
        // Movement needs a starting point: focus begins on the button at x -300, and the right
        // arrow should carry it to the one at x 300.
        events->SetSelectedGameObject(left);
        Input::InjectKey(KeyCode::RightArrow, true);
        Frames(1);
        Input::InjectKey(KeyCode::RightArrow, false);
        Frames(1);
        // One check serves both platforms: the right button must be selected on a TV and must not
        // be on a phone.
        EXPECT_EQ(events->currentSelectedGameObject() == right, tv);
    }
}

TEST_F(Keys, TheOptionsToggleDrivesThePanelAndStartsClosed) {
    // A minimal controller, one state without a clip and the bool On, is enough because only the
    // parameter is read. It has to be registered before Build, as both animators in the scene
    // refer to it by path.
    auto controller = std::make_unique<AnimatorController>();
    controller->parameters.push_back({"On", "bool", 0});
    controller->states.push_back({"idle", Ref<AnimationClip>(), 1, "", ""});
    AnimatorController* raw = controller.get();
    Resources::Add("Test/moreOptions", std::move(controller));
    Build(R"({"name": "options", "active": false, "components": [{"type": "RectTransform"}, {"type": "Animator", "controller": "@Test/moreOptions"},
              {"type": "MoreOptions", "panelAnimator": "#optionsPanel", "button": "#optionsToggle"}],
          "children": [{"name": "panel", "id": "optionsPanel", "components": [{"type": "RectTransform"}, {"type": "Animator", "controller": "@Test/moreOptions"}]},
                       {"name": "toggle", "id": "optionsToggle", "components": [{"type": "RectTransform", "sizeDelta": [120, 120]}, {"type": "Image"}, {"type": "Toggle", "isOn": true}]}]})");
    (void)raw;
    Object* options = Named("options");
    ASSERT_NE(options, nullptr);
    // The scene saves the toggle as on and the object as inactive, so finding it off after this
    // first activation proves that showing it does the closing.
    options->SetActive(true);
    Frames(1);
    auto* more = options->GetComponent<MoreOptions>();
    Toggle* toggle = more->button.get();
    Animator* animator = more->panelAnimator.get();
    ASSERT_TRUE(toggle && animator);
    EXPECT_FALSE(toggle->isOn()) << "each showing starts closed";
    EXPECT_FALSE(animator->GetBool("On"));
    Tap(Centre(toggle->object()));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(animator->GetBool("On"));
    Tap(Centre(toggle->object()));
    EXPECT_FALSE(animator->GetBool("On"));
    // Hidden open and shown again: closed.
    Tap(Centre(toggle->object()));
    // Hidden and shown with no frame between, while the panel is open, so the closing must follow
    // from the activation itself and not from time spent hidden.
    options->SetActive(false);
    options->SetActive(true);
    Frames(1);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(animator->GetBool("On"));
}

}  // namespace
}  // namespace skarvel::widgetstest
