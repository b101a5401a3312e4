// The two parts as shipped: laid out on the screens the game runs on, reachable with the keys, and
// a picture of the board at 1280x720.
#include <deque>
#include <set>

#include "BoardsFixture.h"
#include "Shot.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "game/hud/NativeShare.h"
#include "game/menus/LevelSummary.h"
#include "tests/testkit/FakeServer.h"

namespace skarvel::boardstest {
namespace {

Json BoardRows() {
    Json rows = Json::array();
    const char* nicks[] = {"Ana", "Bartholomew the Swift", "Chen", "Me", "Dora", "Emil"};
    for (int i = 0; i < 6; ++i)
        rows.push_back({{"rank", i + 1}, {"nick", nicks[i]}, {"vehicle", "rusty"}, {"distance", 1200 - 90 * i},
                        {"time", 60.0 + 7.5 * i}, {"finished", i == 0}, {"highlighted", i == 3},
                        {"avatarBackground", {0.3 + 0.1 * i, 0.5, 0.8 - 0.1 * i}}});
    return rows;
}

class Parts : public BoardsTest {
protected:
    testkit::RecordingServer peer;
    void TearDown() override {
        shot::Stop();
        BoardsTest::TearDown();
    }
    void Open() {
        peer.handler = [](const testkit::Seen& r) {
            std::string scope = r.target.substr(r.target.rfind('/') + 1);
            return testkit::Answer{200, Json{{"level", "forest01"}, {"scope", scope}, {"rows", BoardRows()}}.dump()};
        };
        Client(peer.base());
        GameManager::SetInvite(std::string("ME42"));
        ASSERT_TRUE(LoadScene());
        GameManager::SelectLevel(Resources::Load<Level>("Worlds/forest/forest01"));
        Part("leaderboardPanel")->SetActive(true);
        ASSERT_TRUE(RunUntil([] { return Board()->shown() && Board()->shown()->status == Leaderboard::Status::Ready; }));
        Frames(2);
    }
    static std::vector<Button*> ActiveButtons(Object* root) {
        std::vector<Button*> out;
        for (Button* b : root->GetComponentsInChildren<Button>())
            if (b->object()->activeInHierarchy()) out.push_back(b);
        return out;
    }
};

TEST_F(Parts, FitTheScreensTheGameRunsOn) {
    struct Size {
        int w, h;
    } sizes[] = {{800, 480}, {1280, 720}, {1024, 768}, {2560, 1440}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Engine::Reset();
        Screen::SetSize(s.w, s.h);
        Open();
        for (const char* name : {"leaderboardPanel", "friends"}) {
            Object* panel = Part(name);
            Part("leaderboardPanel")->SetActive(std::string(name) == "leaderboardPanel");
            Part("friends")->SetActive(std::string(name) == "friends");
            Frames(2);
            // Rows scroll inside their list: the list's box must fit, rows below it are meant to be out.
            auto scrolled = [&](Component* c) {
                ScrollRect* list = c->GetComponentInParent<ScrollRect>();
                return list && c->transform().IsChildOf(&list->content->transform());
            };
            for (ScrollRect* list : panel->GetComponentsInChildren<ScrollRect>()) {
                Rect r = list->GetComponent<RectTransform>()->worldRect();
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.max().x <= s.w + 0.5f && r.max().y <= s.h + 0.5f) << list->object()->name;
            }
            for (Text* t : panel->GetComponentsInChildren<Text>()) {
                if (!t->object()->activeInHierarchy() || t->text().empty()) continue;
                if (scrolled(t) && !t->GetComponentInParent<ScrollRect>()->GetComponent<RectTransform>()->worldRect().Overlaps(
                                       t->GetComponent<RectTransform>()->worldRect()))
                    continue;
                Rect r = t->GetComponent<RectTransform>()->worldRect();
                EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.max().x <= s.w + 0.5f && r.max().y <= s.h + 0.5f)
                    << t->object()->name << " '" << t->text() << "' leaves the screen";
                EXPECT_GE(t->resolvedFontSize() * t->GetComponent<RectTransform>()->pixelsPerUnit(), 9.0f)
                    << t->object()->name << " '" << t->text() << "'";
            }
            for (Button* b : ActiveButtons(panel)) {
                if (scrolled(b)) continue;
                Rect r = b->GetComponent<RectTransform>()->worldRect();
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.max().x <= s.w + 0.5f && r.max().y <= s.h + 0.5f) << b->object()->name;
            }
        }
    }
}

// Every active button of `panel` reached from the first by the arrow keys' navigation.
void ExpectAllReachable(Object* panel, const std::vector<Button*>& buttons) {
    ASSERT_FALSE(buttons.empty());
    std::set<Selectable*> seen{buttons.front()};
    std::deque<Selectable*> todo{buttons.front()};
    while (!todo.empty()) {
        Selectable* s = todo.front();
        todo.pop_front();
        for (Selectable* n : {s->FindSelectableOnUp(), s->FindSelectableOnDown(), s->FindSelectableOnLeft(), s->FindSelectableOnRight()})
            if (n && seen.insert(n).second) todo.push_back(n);
    }
    for (Button* b : buttons)
        EXPECT_TRUE(seen.count(b)) << panel->name << ": " << b->object()->name << " cannot be reached with the keys";
}

TEST_F(Parts, EveryButtonIsReachableWithTheKeysAndTheListsScrollByThem) {
    Open();
    Object* panel = Part("leaderboardPanel");
    std::vector<Button*> buttons = ActiveButtons(panel);
    ASSERT_GE(buttons.size(), 5u) << "close, three tabs and the invite row";
    ExpectAllReachable(panel, buttons);

    // With nothing to select that way the arrows scroll the list; what the list cannot use is
    // left to the menu.
    LeaderboardScript* b = Board();
    EventSystem::current()->SetSelectedGameObject(nullptr);
    Frames(1);
    auto press = [&](KeyCode k) {
        Input::InjectKey(k, true);
        Input::NewFrame();
        bool taken = b->OnKeyDown();
        Input::InjectKey(k, false);
        Input::NewFrame();
        return taken;
    };
    EXPECT_FALSE(press(KeyCode::UpArrow)) << "already at the top";
    EXPECT_TRUE(press(KeyCode::DownArrow));
    EXPECT_LT(b->scroll->verticalNormalizedPosition(), 1.0f);
    EXPECT_FALSE(press(KeyCode::LeftArrow));
    int closed = 0;
    b->closeButton->onClick.AddListener([&] { ++closed; });
    EXPECT_TRUE(press(KeyCode::Escape));
    EXPECT_EQ(closed, 1) << "Escape closes the board rather than asking to quit";
    // The invite row at the bottom, selected by the keys, is scrolled into sight.
    Button* invite = nullptr;
    for (Button* x : ActiveButtons(panel))
        if (x->object()->name.rfind("leaderboardInviteRow", 0) == 0 || x->GetComponent<InviteButton>()) invite = x;
    ASSERT_NE(invite, nullptr);
    b->scroll->SetVerticalNormalizedPosition(1);
    EventSystem::current()->SetSelectedGameObject(invite->object());
    Frames(2);
    Rect view = b->scroll->GetComponent<RectTransform>()->worldRect(), row = invite->GetComponent<RectTransform>()->worldRect();
    EXPECT_TRUE(row.y >= view.y - 0.5f && row.max().y <= view.max().y + 0.5f);

    Part("leaderboardPanel")->SetActive(false);
    ServerManager::instance()->friends = std::vector<Friend>{{"ANA", "Ana", 2, 5, 15}, {"BO", "Bo", 1, 1, 3}};
    Part("friends")->SetActive(true);
    Frames(2);
    ExpectAllReachable(Part("friends"), ActiveButtons(Part("friends")));
}

TEST_F(Parts, TheLevelSummaryShowsItsLevelOnTheBoard) {
    Open();
    Object* summary = Object::Create("summary");
    auto* s = summary->AddComponent<LevelSummary>();
    s->leaderboard = Ref<LeaderboardScript>(Board());
    GameManager::SelectLevel(Resources::Load<Level>("Worlds/forest/forest02"));
    s->Show();
    EXPECT_EQ(Board()->level(), "forest02");
    EXPECT_EQ(Board()->levelText->text(), "FOREST\u00A02");
    EXPECT_EQ(Board()->shown()->level, "forest02");
}

TEST_F(Parts, KeepsAPictureOfTheBoard) {
    std::string why;
    if (!shot::Start(&why)) GTEST_SKIP() << "no headless GL: " << why;
    Screen::SetSize(1280, 720);
    Open();
    Frames(2);
    const std::string out = std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_boards/leaderboard.png";
    // The own row glows: a band of warm yellow somewhere in the list.
    int glow = 0;
    ASSERT_TRUE(shot::Save(out, &why, [&](const uint8_t* px, int w, int h) {
        for (int y = 150; y < std::min(h, 620); y += 3)
            for (int x = 300; x < std::min(w, 980); x += 6) {
                const uint8_t* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
                glow += p[0] > 235 && p[1] > 180 && p[1] < 225 && p[2] < 140;
            }
    })) << why;
    EXPECT_GT(glow, 50) << "see " << out;

    Part("leaderboardPanel")->SetActive(false);
    ServerManager::instance()->friends = std::vector<Friend>{{"ANA", "Ana", 2, 5, 15}, {"BO", "Bo", 1, 1, 0}};
    Part("friends")->SetActive(true);
    Frames(2);
    EXPECT_TRUE(shot::Save(std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_boards/friends.png", &why)) << why;
}

}  // namespace
}  // namespace skarvel::boardstest
