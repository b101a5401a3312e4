// Level buttons (cups, rank, badge, gem price, arrow, looks), the play button's price, the level
// summary and the level buttons' raycaster.
#include "WorldsFixture.h"
#include "engine/ui/Image.h"
#include "game/core/RideTimeFormat.h"
#include "game/menus/LevelSummary.h"
#include "game/menus/LevelsRaycaster.h"
#include "game/menus/PlayButton.h"

namespace skarvel::worldstest {
namespace {

using LevelButtons = WorldsFixture;

// Progress and completed are set independently, so a case can be completed at 0.5. The distance of
// 800 and the time of 42.5 are fixed, and the summary test counts on them when it expects "800m".
PlayerData::Score Best(float progress, bool completed, int32_t rank = 0, bool flag = false) {
    PlayerData::Score s(progress, completed, 800, 42.5f);
    s.Rank = rank;
    s.Flag = flag;
    return s;
}

TEST_F(LevelButtons, ASlotWithoutALevelIsUnderConstruction) {
    LevelButton* b = BuildButton(nullptr);
    Frame();
    EXPECT_TRUE(Shown(b->underConstruction));
    // Every other part has to be switched off too, because BuildButton creates all of them active.
    for (auto* hidden : {&b->wings, &b->cup, &b->rank, &b->badge, &b->jamsPriceTag, &b->arrow})
        EXPECT_FALSE(Shown(*hidden));
    EXPECT_FALSE(b->button->interactable);
    EXPECT_EQ(b->label->color(), b->disabledColor);
}

TEST_F(LevelButtons, CompletedLevelsShowTheirCupRankAndBadge) {
    struct Case {
        float progress;
        int32_t rank;
        bool flag;
        bool gold;
    };
    for (Case c : {Case{1.0f, 3, true, true}, Case{0.999f, 0, false, false}, Case{0.5f, 12, false, false}}) {
        Engine::Reset();
        // BuildButton makes a canvas only when this pointer is null, so it has to be cleared
        // together with the engine reset, or the next case would hang its button on the previous
        // canvas.
        canvas = nullptr;
        GameManager::SetBestScores({{"forest01", Best(c.progress, true, c.rank, c.flag)}});
        LevelButton* b = BuildButton(ForestLevel(1));
        Frame();
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(b->label->text(), "1");
        EXPECT_TRUE(Shown(b->cup));
        EXPECT_EQ(Shown(b->goldCup), c.gold);
        EXPECT_EQ(Shown(b->silverCup), !c.gold);
        EXPECT_EQ(Shown(b->rank), c.rank > 0);
        // The rank text is checked only where its plate is visible; what it holds for rank 0 is
        // left open.
        if (c.rank > 0) {
            EXPECT_EQ(b->rankText->text(), std::to_string(c.rank));
        }
        EXPECT_EQ(Shown(b->badge), c.flag);
        EXPECT_FALSE(Shown(b->jamsPriceTag));
        EXPECT_FALSE(Shown(b->underConstruction));
        EXPECT_FALSE(Shown(b->wings));
        EXPECT_TRUE(b->button->interactable);
        EXPECT_EQ(b->label->color(), b->enabledColor);
    }
}

// The same button first shows rank 4 and a badge, then gets a score with rank 0 and no flag. The
// cup goes, but the other two keep their earlier state, unlike on a button built fresh with such a
// score.
TEST_F(LevelButtons, AnUnfinishedBestHidesTheCupAndLeavesRankAndBadgeAlone) {
    GameManager::SetBestScores({{"forest01", Best(1, true, 4, true)}});
    LevelButton* b = BuildButton(ForestLevel(1));
    Frame();
    ASSERT_TRUE(Shown(b->rank) && Shown(b->badge));
    GameManager::SetBestScores({{"forest01", Best(0.4f, false, 0, false)}});
    GameManager::StateChanged();
    Frame();
    EXPECT_FALSE(Shown(b->cup));
    EXPECT_TRUE(Shown(b->rank));
    EXPECT_TRUE(Shown(b->badge));
    EXPECT_TRUE(b->button->interactable);
    // It is the level to play next.
    EXPECT_EQ(GameManager::nextLevel(), ForestLevel(1));
    EXPECT_TRUE(Shown(b->arrow));
}

// A level without a score opens only when its price has a gem part: 5 gems enable the button and
// put "5" on the tag, while prices made only of the second or third amount leave it shut and
// untagged.
TEST_F(LevelButtons, UnplayedLevelsAreOpenOnlyForGems) {
    struct Case {
        Price price;
        bool enabled;
    };
    for (Case c : {Case{Price(5, 0, 0, std::nullopt), true}, Case{Price(0, 0, 2500, std::nullopt), false},
                   Case{Price(0, 3, 0, std::nullopt), false}}) {
        Engine::Reset();
        canvas = nullptr;
        // The first level is the one to play next, so the second has no score yet.
        GameManager::SetBestScores({{"forest01", Best(0.3f, false)}});
        GameManager::SetLevelPrices({{"forest02", c.price}});
        LevelButton* b = BuildButton(ForestLevel(2));
        Frame();
        SCOPED_TRACE(c.price.Gems);
        // Confirms that no score exists for this level, so whether the button is enabled depends
        // on the price alone.
        EXPECT_FALSE(GameManager::GetBestScore("forest02"));
        EXPECT_EQ(b->button->interactable, c.enabled);
        EXPECT_EQ(Shown(b->jamsPriceTag), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(b->jamsPriceText->text(), "5");
        }
        EXPECT_FALSE(Shown(b->cup));
        EXPECT_FALSE(Shown(b->arrow));
        EXPECT_FALSE(Shown(b->wings));  // not the world's last level
        EXPECT_EQ(b->label->color(), c.enabled ? b->enabledColor : b->disabledColor);
    }
}

// With an unfinished score forest01 is the open level; forest02 has neither a score nor a gem
// price and stays shut. That puts both looks side by side on one canvas.
TEST_F(LevelButtons, LooksSwapTheTyreAndWingsPictures) {
    auto* on = Resources::Load<Sprite>("Sprites/UI/ui_worlds_tyre");
    auto* off = Resources::Load<Sprite>("Sprites/UI/ui_worlds_tyre_disabled");
    ASSERT_TRUE(on && off);
    GameManager::SetBestScores({{"forest01", Best(0.3f, false)}});
    LevelButton* open = BuildButton(ForestLevel(1));
    LevelButton* shut = BuildButton(ForestLevel(2));
    for (LevelButton* b : {open, shut}) {
        // BuildButton leaves the picture fields empty, so they are filled in here, before the
        // frame after which the looks are checked.
        b->tyreImage = Ref<UiImage>(Node("tyre", b->object())->AddComponent<UiImage>());
        b->wingsImage = Ref<UiImage>(Node("wingsImage", b->object())->AddComponent<UiImage>());
        // One pair of sprites serves both the tyre and the wings, and the checks compare sprite
        // pointers, so the two must be different assets.
        b->enabledTyre = b->enabledWings = Ref<Sprite>(on);
        b->disabledTyre = b->disabledWings = Ref<Sprite>(off);
    }
    Frame();
    EXPECT_EQ(open->tyreImage->sprite.get(), on);
    EXPECT_EQ(shut->tyreImage->sprite.get(), off);
    EXPECT_EQ(shut->wingsImage->sprite.get(), off);
}

// Listeners receive the very Level object the button holds, not its name. As an event argument the
// same level turns into its identifier.
TEST_F(LevelButtons, SelectHandsTheLevelToWhoeverListens) {
    LevelButton* b = BuildButton(ForestLevel(2));
    Frame();
    std::vector<Level*> heard;
    b->onSelect.AddListener([&](Level* l) { heard.push_back(l); });
    b->Select();
    EXPECT_EQ(heard, std::vector<Level*>{ForestLevel(2)});
    EXPECT_EQ(UiEventArgument(ForestLevel(2)), "forest02");
    // Without listeners it goes to the menu, which may be missing.
    b->onSelect.RemoveAllListeners();
    // Nothing is expected afterwards: the fixture builds no menu, and the test passes as long as
    // this call returns normally.
    b->Select();
}

// Zero and negative prices hide the tag. The last case, 1, follows two hidden ones, so it also
// proves that the tag comes back and that the smallest positive price counts.
TEST_F(LevelButtons, PlayButtonShowsOnlyAPositivePrice) {
    MakeCanvas();
    Object* o = Node("playButton", canvas);
    auto* play = o->AddComponent<PlayButton>();
    play->priceTag = Ref<Object>(Node("priceTag", o));
    play->priceText = Ref<Text>(Node("priceText", o)->AddComponent<Text>());
    struct Case {
        int32_t price;
        bool shown;
    };
    for (Case c : {Case{150, true}, Case{0, false}, Case{-3, false}, Case{1, true}}) {
        play->SetPrice(c.price);
        EXPECT_EQ(Shown(play->priceTag), c.shown) << c.price;
        if (c.shown) {
            EXPECT_EQ(play->priceText->text(), std::to_string(c.price));
        }
    }
    // The stored price comes back when the button is shown again.
    play->SetPrice(150);
    o->SetActive(false);
    // The tag is switched off by hand while the button is inactive, so only activating the button
    // again can bring it back.
    play->priceTag->SetActive(false);
    o->SetActive(true);
    EXPECT_TRUE(Shown(play->priceTag));
}

// The summary reads the current level when its panel is activated, so the level has to be selected
// first. Changing levels takes another round of hiding, selecting and showing.
TEST_F(LevelButtons, TheSummaryShowsTheBestRideOfTheCurrentLevelWhenShown) {
    MakeCanvas();
    Object* panel = Node("levelSummaryPanel", canvas);
    // The panel is inactive before the component is added, so the texts are not filled in until
    // the test shows it.
    panel->SetActive(false);
    LevelSummary* s = nullptr;
    {
        ConstructionScope wake;
        s = panel->AddComponent<LevelSummary>();
        s->title = Ref<Text>(Node("title", panel)->AddComponent<Text>());
        s->distance = Ref<Text>(Node("distance", panel)->AddComponent<Text>());
        s->time = Ref<Text>(Node("time", panel)->AddComponent<Text>());
        // The mask starts with no height, so the height checked below was put there by the
        // summary.
        Object* cup = Node("cupMask", panel, {0, 0}, {100, 0});
        s->cupMask = Ref<LevelCupMask>(cup->AddComponent<LevelCupMask>());
    }
    GameManager::SetBestScores({{"forest01", Best(1, true)}, {"forest02", PlayerData::Score(0.5f, false, 1234, 65.3f)}});
    GameManager::SelectLevel(ForestLevel(2));
    panel->SetActive(true);
    // The name and the number are joined by a no-break space, so an ordinary space in the expected
    // text would not match.
    EXPECT_EQ(s->title->text(), "FOREST\u00A02");
    EXPECT_EQ(s->distance->text(), "1234m");
    EXPECT_EQ(s->time->text(), RideTimeFormat::ToFormattedRideTimeWithHundredths(65.3f));
    // 65.3 seconds are one minute and 5.30 seconds. The literal pins the format itself, which the
    // comparison with the formatter above cannot do.
    EXPECT_EQ(s->time->text(), "1:05.30");
    EXPECT_FLOAT_EQ(s->cupMask->GetComponent<RectTransform>()->sizeDelta().y, s->cupMask->HeightFor(0.5f));

    // Shown again for another level, it follows.
    panel->SetActive(false);
    GameManager::SelectLevel(ForestLevel(1));
    panel->SetActive(true);
    EXPECT_EQ(s->title->text(), "FOREST\u00A01");
    EXPECT_EQ(s->distance->text(), "800m");
}

// Both canvases fill the 800x600 screen, so the point at its centre lies on both boxes. The front
// canvas has sorting order 5: priority 10 puts the levels above it and priority 1 below, whatever
// their own sorting order of 0 says.
TEST_F(LevelButtons, TheLevelsRaycasterRanksItsCanvasByItsPriority) {
    Screen::SetSize(800, 600);
    auto canvasWith = [](const char* name, int order) {
        Object* c = Object::Create(name);
        c->AddComponent<Canvas>()->sortingOrder = order;
        Object* g = Object::Create(std::string(name) + " box", &c->transform());
        auto* rt = g->AddComponent<RectTransform>();
        // Anchors at opposite corners with a zero size delta stretch the box over its whole
        // canvas.
        rt->SetAnchors({0, 0}, {1, 1});
        rt->SetSizeDelta({0, 0});
        g->AddComponent<Graphic>();
        return c;
    };
    Object::Create("EventSystem")->AddComponent<EventSystem>();
    Object* front = canvasWith("front", 5);
    front->AddComponent<GraphicRaycaster>();
    Object* levels = canvasWith("levels", 0);
    auto* r = levels->AddComponent<LevelsRaycaster>();
    Frame();
    r->priority = 10;
    EXPECT_EQ(EventSystem::current()->Raycast({400, 300}).object->name, "levels box");
    // No frame runs between this change and the next raycast, so the priority has to be read at
    // the time of the cast.
    r->priority = 1;
    EXPECT_EQ(EventSystem::current()->Raycast({400, 300}).object->name, "front box");
}

}  // namespace
}  // namespace skarvel::worldstest
