// The worlds pager: page layout, snapping after a drag, the camera following the pages, keys,
// the selected world and the world badges on the page dots.
#include "WorldsFixture.h"
#include "engine/ui/EventData.h"
#include "game/localization/Localization.h"

namespace skarvel::worldstest {
namespace {

using WorldsPager = WorldsFixture;

// A world's place in this list is its page number and sets its header's place, so oil is page 2
// with its header at x 20. Only the forest is not marked as coming soon. The fixture owns the
// worlds.
std::vector<World*> FiveWorlds(WorldsFixture& f) {
    return {f.MakeWorld("forest"), f.MakeWorld("lake", true), f.MakeWorld("oil", true), f.MakeWorld("winter", true),
            f.MakeWorld("farm", true)};
}

// Five pages have four gaps of 700, hence 2800. The content is stretched over the 700 wide view,
// so that size delta makes it 3500 wide in all, exactly five pages. Each scroll value is the
// page's share of the 2800: page 1 is 700 / 2800 = 0.25.
TEST_F(WorldsPager, FiveWorldsLayOutSevenHundredApartAndOpenOnTheSelectedPage) {
    Pager p = BuildPager(FiveWorlds(*this), 2);
    EXPECT_FLOAT_EQ(p.view->contentWidth(), 2800);
    EXPECT_FLOAT_EQ(p.scroll->content->sizeDelta().x, 2800);
    EXPECT_EQ(p.paged->positions, (std::vector<float>{0, -700, -1400, -2100, -2800}));
    EXPECT_EQ(p.view->scrolls, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
    EXPECT_FLOAT_EQ(p.contentX(), -1400);
    EXPECT_EQ(p.view->selectedIndex(), 2);
    EXPECT_EQ(p.view->selectedWorld()->identifier, "oil");
    // The camera moved to the selected world's header, keeping its height and depth.
    EXPECT_EQ(p.camera->position(), Vector3(20, 2, -10));

    // Stops the test here on a wrong count, since the loop below indexes the dots directly.
    ASSERT_EQ(p.dots->indicators.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        PageIndicator* dot = p.dots->indicators[size_t(i)].get();
        EXPECT_EQ(dot->object()->name, "Page " + std::to_string(i));
        EXPECT_EQ(dot->selected(), i == 2);
        EXPECT_EQ(dot->toggle->isOn(), i == 2);
        EXPECT_FALSE(dot->highlighted());
    }
    EXPECT_EQ(p.dots->currentIndicator(), p.dots->indicators[2].get());
}

// A single page leaves no width to scroll, so the content width is 0 and the only position is 0.
// Without worlds the index is -1 and the selected world null, and a scroll event must not change
// that.
TEST_F(WorldsPager, OneWorldHasOnePageAndNoWorldsNone) {
    Pager one = BuildPager({MakeWorld("forest")});
    EXPECT_FLOAT_EQ(one.view->contentWidth(), 0);
    EXPECT_EQ(one.paged->positions, std::vector<float>{0});
    EXPECT_EQ(one.view->selectedIndex(), 0);
    Engine::Reset();
    canvas = nullptr;
    Pager none = BuildPager({});
    EXPECT_EQ(none.view->selectedWorld(), nullptr);
    none.view->OnScroll(0.5f);
    EXPECT_EQ(none.view->selectedIndex(), -1);
}

// The halfway points are -350 and -1050. Exactly on one the lower page wins, so -1050 gives page
// 1, while one unit further, -1051, gives page 2. Positions beyond either end give the first or
// the last page.
TEST_F(WorldsPager, NearestPageWinsAndATieGoesToTheLowerPage) {
    Pager p = BuildPager(FiveWorlds(*this));
    struct Case {
        float x;
        int32_t page;
    };
    for (Case c : {Case{-1200, 2}, Case{-350, 0}, Case{-1050, 1}, Case{-1049, 1}, Case{-1051, 2}, Case{300, 0},
                   Case{-9000, 4}})
        EXPECT_EQ(p.paged->nearest(c.x), c.page) << c.x;
}

TEST_F(WorldsPager, AReleasedDragGlidesToThePageItsVelocityPointsAt) {
    Pager p = BuildPager(FiveWorlds(*this));
    PointerEventData e;
    e.button = PointerButton::Left;
    p.paged->OnBeginDrag(e);
    // The drag is simulated by placing the content and setting its speed directly. No frame runs
    // before the release, so both values reach OnEndDrag unchanged.
    p.scroll->content->SetAnchoredPosition({-1000, 0});
    p.scroll->SetVelocity({-400, 0});
    p.paged->OnEndDrag(e);
    // -1000 + (-400 x 0.5) = -1200, nearest to page 2 at -1400.
    EXPECT_TRUE(p.paged->scrolling);
    EXPECT_FLOAT_EQ(p.paged->targetPosition, -1400);
    // The speed has served to pick the page and is gone once the glide begins.
    EXPECT_EQ(p.scroll->velocity(), Vector2(0, 0));
    Frames(5);  // 0.1 s of the 0.25 s glide
    EXPECT_LT(p.contentX(), -1000);
    EXPECT_GT(p.contentX(), -1400);
    // Together with the five frames above this makes 0.3 s, longer than the whole glide, so the
    // content has to rest exactly on the page.
    Frames(10);
    EXPECT_FALSE(p.paged->scrolling);
    EXPECT_FLOAT_EQ(p.contentX(), -1400);
    EXPECT_EQ(p.view->selectedIndex(), 2);
    EXPECT_EQ(p.dots->currentPage(), 2);
    EXPECT_FLOAT_EQ(p.camera->position().x, 20);

    // A new drag stops a glide where it is.
    p.paged->ScrollTo(0);
    // 0.06 s into the glide, so the drag below catches the content between two pages.
    Frames(3);
    p.paged->OnBeginDrag(e);
    float held = p.contentX();
    // 0.4 s would be enough for a whole glide, so one that was still running would show up as
    // movement.
    Frames(20);
    EXPECT_FLOAT_EQ(p.contentX(), held);
}

// The scroll range covers four gaps of 10 units. At 0.375 the camera is 0.375 x 4 = 1.5 gaps
// along, at x = 15. Values below 0 or above 1 stay at the first or last header, and the height
// does not change.
TEST_F(WorldsPager, TheCameraInterpolatesBetweenHeaders) {
    Pager p = BuildPager(FiveWorlds(*this));
    struct Case {
        float scroll, x;
    };
    for (Case c : {Case{-0.2f, 0}, Case{0, 0}, Case{0.125f, 5}, Case{0.375f, 15}, Case{0.75f, 30}, Case{1, 40},
                   Case{1.3f, 40}}) {
        p.view->OnScroll(c.scroll);
        EXPECT_NEAR(p.camera->position().x, c.x, 1e-4) << c.scroll;
        EXPECT_FLOAT_EQ(p.camera->position().y, 2);
    }
}

// Asks the pager for each frame's key press the way the menu does.
struct KeyAsker : Component {
    Ref<WorldsScrollView> pager;
    std::vector<bool> answers;
    void Update() override {
        // Only frames with a fresh key press add an answer, so holding or releasing a key adds
        // none.
        if (Input::anyKeyDown()) answers.push_back(pager->OnKeyDown());
    }
};

TEST_F(WorldsPager, ArrowsTurnPagesOnlyWhileThePagerHasTheFocus) {
    Pager p = BuildPager(FiveWorlds(*this));
    auto* asker = Object::Create("asker")->AddComponent<KeyAsker>();
    asker->pager = Ref<WorldsScrollView>(p.view);
    // Returns what the pager answered to one key press. The 15 frames after the release last 0.3
    // s, enough for a page turn to finish before positions are read, and the answers are cleared
    // so that none leaks into the next press.
    auto press = [&](KeyCode k) {
        Input::InjectKey(k, true);
        Frame();
        Input::InjectKey(k, false);
        Frames(15);
        bool answer = asker->answers.empty() ? false : asker->answers.back();
        asker->answers.clear();
        return answer;
    };

    EXPECT_FALSE(press(KeyCode::RightArrow));
    EXPECT_FLOAT_EQ(p.contentX(), 0);

    // From here on the pager has the focus, which highlights the page control and its current dot
    // at once, without a frame.
    EventSystem::current()->SetSelectedGameObject(p.view->object());
    EXPECT_TRUE(p.dots->highlighted());
    EXPECT_TRUE(p.dots->currentIndicator()->highlighted());
    EXPECT_TRUE(press(KeyCode::LeftArrow));  // at the first page: taken, no move
    EXPECT_FLOAT_EQ(p.contentX(), 0);
    EXPECT_TRUE(press(KeyCode::RightArrow));  // one page, though both the menu and navigation saw it
    EXPECT_FLOAT_EQ(p.contentX(), -700);
    EXPECT_EQ(p.view->selectedIndex(), 1);
    EXPECT_TRUE(p.dots->indicators[1]->highlighted());
    EXPECT_FALSE(p.dots->indicators[0]->highlighted());
    // A key that turns no pages is not taken, and the focus stays on the pager.
    EXPECT_FALSE(press(KeyCode::Space));
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), p.view->object());

    // Changing the page directly updates the selected world at once, with no frame in between.
    p.paged->SetPage(4);
    EXPECT_EQ(p.view->selectedIndex(), 4);
    EXPECT_TRUE(press(KeyCode::RightArrow));  // at the last page: taken, no move
    EXPECT_FLOAT_EQ(p.contentX(), -2800);
    EXPECT_EQ(p.view->selectedIndex(), 4);

    EventSystem::current()->SetSelectedGameObject(nullptr);
    EXPECT_FALSE(p.dots->highlighted());
    EXPECT_FALSE(p.dots->currentIndicator()->highlighted());
}

// The desert world exists but gets no header, so no page stands for it. Selecting it, or null,
// keeps page 1 instead of clearing the choice.
TEST_F(WorldsPager, SelectingAWorldWithoutAPageChangesNothing) {
    auto worlds = FiveWorlds(*this);
    World* elsewhere = MakeWorld("desert");
    Pager p = BuildPager(worlds, 1);
    p.view->SetSelectedWorld(elsewhere);
    EXPECT_EQ(p.view->selectedIndex(), 1);
    p.view->SetSelectedWorld(nullptr);
    EXPECT_EQ(p.view->selectedIndex(), 1);
    p.view->SetSelectedWorld(worlds[3]);
    EXPECT_EQ(p.view->selectedIndex(), 3);
    EXPECT_EQ(p.dots->currentPage(), 3);
    p.view->SelectLast();
    EXPECT_EQ(p.view->selectedWorld(), worlds[4]);
    // The pages were laid out already, so the choice shows its page.
    EXPECT_FLOAT_EQ(p.contentX(), -2800);
    EXPECT_FLOAT_EQ(p.camera->position().x, 40);
}

// A dot shows its badge when at least one score of its world is flagged; a completed but plain
// score is not enough. MakeWorld sets no levels, so only the identifier ties lake01 to the lake on
// page 1.
TEST_F(WorldsPager, WorldBadgesFollowFlaggedScoresOfTheirLevels) {
    Pager p = BuildPager(FiveWorlds(*this));
    auto badge = [&](int i) { return p.dots->indicators[size_t(i)]->badge->activeSelf(); };
    PlayerData::Score flagged(1, true, 100, 10), plain(1, true, 100, 10);
    flagged.Flag = true;
    GameManager::SetBestScores({{"forest01", plain}, {"lake01", flagged}, {"farm", plain}});
    GameManager::StateChanged();
    Frame();
    EXPECT_FALSE(badge(0));
    EXPECT_TRUE(badge(1));
    EXPECT_FALSE(badge(2));
    EXPECT_FALSE(badge(4));

    // This set replaces the earlier one, so the lake loses its badge, and the forest gains one
    // from its second level alone.
    GameManager::SetBestScores({{"forest02", flagged}});
    GameManager::StateChanged();
    Frame();
    EXPECT_TRUE(badge(0));
    EXPECT_FALSE(badge(1));
}

// Only a world that is coming soon and has no peek allowed loses its name and its levels. The peek
// setting makes it look like any other world.
TEST_F(WorldsPager, AComingSoonWorldIsCaptionedSoUnlessTheServerAllowsAPeek) {
    struct Case {
        bool comingSoon, sneakPeek;
        const char* key;
        bool levelsShown;
    };
    for (Case c : {Case{false, false, "world.forest", true}, Case{true, false, "comingSoon", false},
                   Case{true, true, "world.forest", true}}) {
        Engine::Reset();
        canvas = nullptr;
        // The setting has to be in place before BuildPager, because the headers wake in there.
        link.config.sneakPeek = c.sneakPeek;
        Pager p = BuildPager({MakeWorld("forest", c.comingSoon)});
        WorldHeader* h = p.headers[0];
        EXPECT_EQ(h->key, c.key);
        EXPECT_EQ(h->levels->activeSelf(), c.levelsShown);
        // The caption is compared with the localized text, so this holds in whatever language is
        // set; the literal below pins the English one.
        EXPECT_EQ(h->captionText->GetComponent<Text>()->text(), Localization::GetUppercasedText(c.key));
    }
    Localization::SetLanguage("en");
    EXPECT_EQ(Localization::GetUppercasedText("comingSoon"), "COMING SOON");
}

}  // namespace
}  // namespace skarvel::worldstest
