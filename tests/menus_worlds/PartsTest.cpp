// The shipped world panel and level summary, loaded through a small scene that includes them as
// the menu does: wiring, captions, buttons, and one picture of the panel at 1280x720.
#include <filesystem>
#include <fstream>

#include "GlShot.h"
#include "WorldsFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/localization/Localization.h"
#include "game/menus/LevelSummary.h"

namespace skarvel::worldstest {
namespace {

class WorldsParts : public WorldsFixture {
public:
    std::vector<std::string> oldDirs;
    void SetUp() override {
        WorldsFixture::SetUp();
        oldDirs = Resources::contentDirs();
        std::vector<std::string> dirs{dir->File("content")};
        dirs.insert(dirs.end(), oldDirs.begin(), oldDirs.end());
        Resources::SetContentDirs(dirs);
        std::filesystem::create_directories(dir->File("content/scenes"));
        std::ofstream(dir->File("content/scenes/WorldsTest.json")) << R"({"objects": [
  {"id": "EventSystem", "name": "EventSystem", "tag": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"id": "Menu", "name": "Menu"},
  {"name": "Canvas", "components": [
     {"type": "Canvas", "renderMode": 0},
     {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
     {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "background", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [0.42, 0.66, 0.82, 1], "raycastTarget": false}]},
     {"include": "@scenes/parts/Worlds"},
     {"include": "@scenes/parts/LevelSummary", "active": false}]}]})";
    }
    void TearDown() override {
        Resources::SetContentDirs(oldDirs);
        glshot::Stop();
        WorldsFixture::TearDown();
    }
};

TEST_F(WorldsParts, ThePanelsLoadWiredToTheWorldsAndTheirLevels) {
    Screen::SetSize(1280, 720);
    std::string why;
    bool drawing = glshot::Start(&why);
    Localization::SetLanguage("en");
    Log::Capture log;
    ASSERT_NE(SceneManager::LoadScene("WorldsTest"), nullptr);
    Frames(20);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    Object* panel = Object::Find("Canvas/worldPanel");
    ASSERT_NE(panel, nullptr);
    auto* view = panel->GetComponentInChildren<WorldsScrollView>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->worldHeaders.size(), 5u);
    EXPECT_FLOAT_EQ(view->contentWidth(), 2800);
    EXPECT_EQ(view->selectedIndex(), 0);
    const char* ids[] = {"forest", "lake", "oil", "winter", "farm"};
    for (size_t i = 0; i < 5; ++i) {
        WorldHeader* h = view->worldHeaders[i].get();
        ASSERT_NE(h->world.get(), nullptr);
        EXPECT_EQ(h->world->identifier, ids[i]);
        EXPECT_FALSE(h->world->comingSoon);
        const char* captions[] = {"FOREST", "LAKE", "OIL FIELD", "WINTER", "FARM"};
        EXPECT_EQ(h->captionText->GetComponent<Text>()->text(), captions[i]);
        EXPECT_EQ(h->captionShadow->GetComponent<Text>()->text(), h->captionText->GetComponent<Text>()->text());
        EXPECT_TRUE(h->levels->activeSelf());
    }
    ASSERT_EQ(view->pageControl->indicators.size(), 5u);
    EXPECT_TRUE(view->pageControl->indicators[0]->selected());

    // The forest's buttons carry its five levels; a fresh player may play the first one only.
    auto buttons = view->worldHeaders[0]->GetComponentsInChildren<LevelButton>(true);
    ASSERT_EQ(buttons.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(buttons[i]->level.get(), ForestLevel(int(i) + 1));
    EXPECT_TRUE(buttons[0]->button->interactable);
    EXPECT_TRUE(Shown(buttons[0]->arrow));
    EXPECT_FALSE(buttons[1]->button->interactable);
    EXPECT_TRUE(Shown(buttons[4]->wings));
    // The lake, the oil field, winter and the farm carry their five levels in order, locked for a
    // fresh player.
    for (size_t w = 1; w < 5; ++w) {
        auto levels = view->worldHeaders[w]->GetComponentsInChildren<LevelButton>(true);
        ASSERT_EQ(levels.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const std::string id = std::string(ids[w]) + "0" + std::to_string(i + 1);
            EXPECT_EQ(levels[i]->level.get(), Resources::Load<Level>("Worlds/" + std::string(ids[w]) + "/" + id));
            EXPECT_FALSE(levels[i]->button->interactable);
        }
    }
    // A world still to come would have slots without levels; none is left.
    for (size_t i = 5; i < view->worldHeaders.size(); ++i) {
        view->worldHeaders[i]->levels->SetActive(true);
        for (LevelButton* b : view->worldHeaders[i]->GetComponentsInChildren<LevelButton>(true)) {
            EXPECT_EQ(b->level.get(), nullptr);
            EXPECT_TRUE(Shown(b->underConstruction));
            EXPECT_FALSE(b->button->interactable);
        }
        view->worldHeaders[i]->levels->SetActive(false);
    }

    if (drawing) {
        std::filesystem::path out = std::filesystem::path(SKARVEL_BINARY_DIR) / "tests" / "menus_worlds";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(glshot::Save((out / "world_panel.png").string(), &why)) << why;
    }

    // The summary fills in when it is shown for the selected level.
    GameManager::SelectLevel(ForestLevel(1));
    Transform* summaryAt = Object::Find("Canvas")->transform().Find("levelSummaryPanel");
    Object* summary = summaryAt ? summaryAt->object() : nullptr;
    ASSERT_NE(summary, nullptr);
    panel->SetActive(false);
    summary->SetActive(true);
    Frames(2);
    auto* s = summary->GetComponent<LevelSummary>();
    EXPECT_EQ(s->title->text(), "FOREST\u00A01");
    EXPECT_EQ(s->distance->text(), "0m");
    EXPECT_EQ(s->time->text(), "0.00");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(WorldsParts, PointerDragsTurnPagesAndTapsSelectLevels) {
    Screen::SetSize(1280, 720);
    ASSERT_NE(SceneManager::LoadScene("WorldsTest"), nullptr);
    Frames(3);
    auto* view = FindObjectOfType<WorldsScrollView>();
    ASSERT_NE(view, nullptr);
    auto buttons = view->worldHeaders[0]->GetComponentsInChildren<LevelButton>(true);
    ASSERT_EQ(buttons.size(), 5u);
    std::vector<Level*> selected;
    buttons[0]->onSelect.AddListener([&](Level* l) { selected.push_back(l); });
    int clicks = 0;
    view->onPointerClick.AddListener([&] { ++clicks; });
    Vector2 tyre = buttons[0]->tyreImage->GetComponent<RectTransform>()->worldRect().center();

    // A tap on the level selects it.
    Input::InjectMouseButton(0, true, tyre);
    Frame();
    Input::InjectMouseButton(0, false, tyre);
    Frames(2);
    EXPECT_EQ(selected, std::vector<Level*>{ForestLevel(1)});

    // A slow drag that starts on the button moves the pager instead and, held still before it
    // is let go, snaps to the nearest page: 320 px here are 480 units, nearer to page 1.
    Input::InjectMouseButton(0, true, tyre);
    Frame();
    for (int step = 1; step <= 40; ++step) {
        Input::InjectMouseMove(tyre - Vector2{8.0f * float(step), 0});
        Frame();
    }
    Frames(30);
    Input::InjectMouseButton(0, false, tyre - Vector2{320, 0});
    Frames(30);
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_EQ(view->selectedIndex(), 1);
    EXPECT_FLOAT_EQ(view->scrollRect->scrollPosition(), -700);
    EXPECT_EQ(view->pageControl->currentPage(), 1);
    EXPECT_EQ(clicks, 0);

    // A quick flick of 180 units would alone stay on page 1; its speed carries it to page 2.
    Vector2 centre = view->GetComponent<RectTransform>()->worldRect().center();
    Input::InjectMouseButton(0, true, centre);
    Frame();
    for (int step = 1; step <= 4; ++step) {
        Input::InjectMouseMove(centre - Vector2{30.0f * float(step), 0});
        Frame();
    }
    Input::InjectMouseButton(0, false, centre - Vector2{120, 0});
    Frames(30);
    EXPECT_EQ(view->selectedIndex(), 2);

    // A tap on the page itself, away from the buttons, is a click of the pager.
    Input::InjectMouseButton(0, true, centre - Vector2{0, 150});
    Frame();
    Input::InjectMouseButton(0, false, centre - Vector2{0, 150});
    Frames(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WorldsParts, KeysReachTheLevelButtonsAndThePager) {
    Screen::SetSize(1280, 720);
    ASSERT_NE(SceneManager::LoadScene("WorldsTest"), nullptr);
    Frames(3);
    auto* view = FindObjectOfType<WorldsScrollView>();
    ASSERT_NE(view, nullptr);
    auto buttons = view->worldHeaders[0]->GetComponentsInChildren<LevelButton>(true);
    ASSERT_EQ(buttons.size(), 5u);
    auto press = [](KeyCode k) {
        Input::InjectKey(k, true);
        Frame();
        Input::InjectKey(k, false);
        Frames(20);
    };
    EventSystem* events = EventSystem::current();
    events->SetSelectedGameObject(buttons[0]->object());
    Frame();
    press(KeyCode::UpArrow);
    EXPECT_EQ(events->currentSelectedGameObject(), view->object());
    press(KeyCode::RightArrow);
    EXPECT_EQ(view->selectedIndex(), 1);
    EXPECT_EQ(events->currentSelectedGameObject(), view->object());

    press(KeyCode::DownArrow);  // no level to choose on this page
    EXPECT_NE(events->currentSelectedGameObject(), buttons[0]->object());
    events->SetSelectedGameObject(view->object());
    press(KeyCode::LeftArrow);
    press(KeyCode::DownArrow);
    EXPECT_EQ(events->currentSelectedGameObject(), buttons[0]->object());
    press(KeyCode::RightArrow);  // the second level is not open yet
    EXPECT_EQ(events->currentSelectedGameObject(), buttons[0]->object());
    GameManager::SetBestScores({{"forest01", PlayerData::Score(1, true, 900, 50)}});
    GameManager::StateChanged();
    Frame();
    press(KeyCode::RightArrow);
    EXPECT_EQ(events->currentSelectedGameObject(), buttons[1]->object());

    // Choosing a level of another page with the keys brings its page back.
    events->SetSelectedGameObject(view->object());
    press(KeyCode::RightArrow);
    ASSERT_EQ(view->selectedIndex(), 1);
    events->SetSelectedGameObject(buttons[0]->object());
    Frames(20);
    EXPECT_EQ(view->selectedIndex(), 0);
    EXPECT_FLOAT_EQ(view->scrollRect->scrollPosition(), 0);
}

}  // namespace
}  // namespace skarvel::worldstest
