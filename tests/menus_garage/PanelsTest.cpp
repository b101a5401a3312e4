// The vehicle and upgrade panels as shipped: built from their part files in a small menu scene,
// every reference found, every button reachable with the keys, laid out on the screens the game
// runs on, and a picture of the upgrade panel.
#include <algorithm>
#include <deque>
#include <set>

#include "GarageFixture.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/localization/Localization.h"
#include "game/menus/ScrollRectScript.h"
#include "game/menus/UpgradeScript.h"
#include "game/menus/VehicleButtonScript.h"

namespace skarvel::garagetest {
namespace {

// What the main menu scene gives the two parts: the menu, the purchase dialogs, a scaled canvas.
const char* kScene = R"({"objects": [
  {"id": "EventSystem", "name": "EventSystem", "tag": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"id": "Menu", "name": "Menu", "components": [{"type": "MenuScript"}]},
  {"name": "Dialogs", "components": [{"type": "PurchaseAlert", "$id": "purchaseAlertScript"},
                                     {"type": "ConverterScript", "$id": "converterScript"}]},
  {"name": "Canvas", "components": [
     {"type": "Canvas", "renderMode": 0},
     {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
     {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "background", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [0.12, 0.2, 0.28, 1], "raycastTarget": false}]},
     {"include": "@scenes/parts/Garage"},
     {"include": "@scenes/parts/Upgrades"}]}]})";

// The pointers below are filled by Load and belong to the current scene. A test calls Load first,
// and must call it again after an engine reset.
class Panels : public GarageTest {
protected:
    Object* carPanel = nullptr;
    Object* upgradePanel = nullptr;
    ScrollRectScript* scroller = nullptr;
    std::vector<UpgradeScript*> rows;

    // Returns void because the ASSERT macros leave the function with a plain return.
    void Load() {
        ASSERT_TRUE(BuildSceneFromJson(Json::parse(kScene), "garage test scene"));
        // One frame lets the new scene start up before its objects are looked up.
        Frames(1);
        carPanel = Object::Find("carPanel");
        upgradePanel = Object::Find("upgradePanel");
        ASSERT_NE(carPanel, nullptr);
        ASSERT_NE(upgradePanel, nullptr);
        scroller = FindObjectOfType<ScrollRectScript>(true);
        ASSERT_NE(scroller, nullptr);
        rows = FindObjectsOfType<UpgradeScript>(true);
        // Sorting by index makes rows[k] the row of upgrade k, whatever order the search returns.
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->index < b->index; });
    }
    // The upgrade panel for a vehicle priced 1200 (upgrades from 12 coins), the garage hidden.
    void ShowUpgrades() {
        // Needs Load first, since it switches the panels and refreshes the rows found there. The
        // vehicle is made in code, so its price does not depend on the shipped vehicles.
        Object* car = Car("pickup", 1200);
        GameManager::SelectVehicle(car);
        // Each pair is the equipped level, then the available one. Row 0 has 3 equipped out of 5
        // available; the other three rows have all they own equipped, at levels 6, 1 and 11.
        const int levels[4][2] = {{3, 5}, {6, 6}, {1, 1}, {11, 11}};
        for (int k = 0; k < 4; ++k) {
            GameManager::SetAvailableUpgradeLevel("pickup", k, levels[k][1]);
            GameManager::SetUpgradeLevel("pickup", k, levels[k][0], false);
        }
        GameManager::SetCoins(300);
        carPanel->SetActive(false);
        upgradePanel->SetActive(true);
        // The rows are initialised again by hand, after the vehicle, its levels and the coins are
        // set, so that they show these values and not those of the scene's start.
        for (UpgradeScript* r : rows) r->Init();
        Frames(1);
    }
    // Looks at the whole chain of parents: a button that is switched on itself but sits under a
    // hidden object is left out.
    static std::vector<Button*> ActiveButtons(Object* root) {
        std::vector<Button*> out;
        for (Button* b : root->GetComponentsInChildren<Button>())
            if (b->object()->activeInHierarchy()) out.push_back(b);
        return out;
    }
    // Every button reached from the first by the arrow keys' navigation.
    static void ExpectAllReachable(Object* panel) {
        // A breadth-first walk over the four directions, starting at the first active button. It
        // proves that the others can be reached from there, not that there is a way back.
        std::vector<Button*> buttons = ActiveButtons(panel);
        // The walk starts from buttons.front(), which needs a list that is not empty.
        ASSERT_FALSE(buttons.empty());
        // Holds Selectables and not just Buttons, so a path may lead through another kind of
        // control.
        std::set<Selectable*> seen{buttons.front()};
        std::deque<Selectable*> todo{buttons.front()};
        while (!todo.empty()) {
            Selectable* s = todo.front();
            todo.pop_front();
            for (Selectable* n : {s->FindSelectableOnUp(), s->FindSelectableOnDown(), s->FindSelectableOnLeft(),
                                  s->FindSelectableOnRight()})
                if (n && seen.insert(n).second) todo.push_back(n);
        }
        for (Button* b : buttons) EXPECT_TRUE(seen.count(b)) << b->object()->name << " cannot be reached with the keys";
    }
};

TEST_F(Panels, LoadWithEveryPartWiredAndTheRustyInTheMiddle) {
    // The capture must begin before Load, because wiring errors are written while the scene is
    // built.
    Log::Capture log;
    Load();
    // Errors name what is not wired (an id, a type, a picture); the stand-ins for the menu and the
    // dialogs may warn about their own empty fields.
    for (auto& line : log.lines()) EXPECT_LT(line.level, LogLevel::Error) << line.text;

    // Item 0 is the rusty and items 1 to 4 are the others, so the list of names below is compared
    // with an offset of one.
    ASSERT_EQ(scroller->items.size(), 5u);
    auto* rusty = scroller->GetSelected();
    ASSERT_NE(rusty, nullptr);
    EXPECT_EQ(rusty->identifier(), "rusty");
    EXPECT_FALSE(rusty->comingSoon());
    EXPECT_TRUE(Shown(scroller->selectButton.get()));
    EXPECT_NE(scroller->priceTag.get(), nullptr);
    EXPECT_EQ(rusty->titleText->text(), Localization::GetUppercasedText("vehicle.rusty"));
    std::vector<VehicleButtonScript*> all{rusty};
    const char* const others[] = {"hovercraft", "buggy", "bike", "truck"};
    for (size_t i = 0; i < 4; ++i) {
        auto* b = scroller->items[i + 1]->GetComponent<VehicleButtonScript>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->identifier(), others[i]);
        EXPECT_FALSE(b->comingSoon()) << others[i];
        EXPECT_EQ(b->titleText->text(), Localization::GetUppercasedText(std::string("vehicle.") + others[i]));
        all.push_back(b);
    }
    for (auto* b : all) {
        // ASSERT is used because the next check follows the pointer.
        ASSERT_NE(b->previewImage.get(), nullptr);
        EXPECT_NE(b->previewImage->sprite.get(), nullptr);
        EXPECT_TRUE(b->subtitleText && b->subtitleText->text().empty());
        EXPECT_FLOAT_EQ(b->titleText->GetComponent<RectTransform>()->rect().width, 342.7f);
    }
    // The preview at its own size, and the button as wide as it.
    if (!Resources::FindFile("Art/ui_garage_rusty.png").empty()) {
        // Checked only when the art file is found, since the width of 560 comes from the picture.
        EXPECT_FLOAT_EQ(rusty->previewImage->GetComponent<RectTransform>()->rect().width, 560);
        EXPECT_FLOAT_EQ(rusty->GetComponent<RectTransform>()->rect().width, 560);
    }

    ASSERT_EQ(rows.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        UpgradeScript* r = rows[size_t(k)];
        EXPECT_EQ(r->index, k);
        // The converter and the purchase alert live outside the two parts, on the Dialogs object
        // of the test scene, so these two also prove that a reference by id reaches across an
        // include.
        EXPECT_TRUE(r->upgradeButton && r->downgradeButton && r->upgradeBadge && r->titleText && r->priceText &&
                    r->equippedProgressBar && r->availableProgressBar && r->converterScript && r->purchaseAlert);
        // Each row's widgets are its own.
        EXPECT_TRUE(r->upgradeButton->transform().IsChildOf(&r->transform()));
        // A row that was copied but still points at the widgets of its neighbour fails here,
        // though none of its references is null.
        EXPECT_TRUE(r->availableProgressBar->transform().IsChildOf(&r->transform()));
    }
}

// Plays a whole drag with the mouse: press, 30 small moves, a rest, the release, and then time for
// the row to settle.
TEST_F(Panels, DraggingTheRowSnapsToTheNextVehicle) {
    // Set before Load, so that the canvas is scaled for this size from its first frame.
    Screen::SetSize(1280, 720);
    Load();
    // Leaves the garage alone on the screen, so that the press in the middle lands on the vehicle
    // row.
    upgradePanel->SetActive(false);
    ASSERT_EQ(scroller->GetSelected()->identifier(), "rusty");
    // A slow drag to the left on the rusty, more than halfway to the next vehicle.
    Vector2 at{640, 400};
    // The press gets a frame of its own before the first move, so the drag starts from this point.
    Input::InjectMouseButton(0, true, at);
    Frames(1, 1.0 / 60.0);
    // 30 steps of 12 pixels make 360. The canvas is laid out for 1920 by 1080 and shown at two
    // thirds of that, so the row moves by 540 of its own units.
    for (int i = 0; i < 30; ++i) {
        at.x -= 12;
        Input::InjectMouseMove(at);
        Frames(1, 1.0 / 60.0);
    }
    Frames(10, 1.0 / 60.0);  // held still: no throw
    Input::InjectMouseButton(0, false, at);
    // Half a second for the snap to finish after the release.
    Frames(30, 1.0 / 60.0);
    EXPECT_FALSE(scroller->scrolling);
    // The row must rest on the stop of item 1 itself, not just near it, and the selection must
    // agree with that position.
    EXPECT_FLOAT_EQ(scroller->scrollPosition(), scroller->positions[1]);
    EXPECT_EQ(scroller->GetSelected()->identifier(), "hovercraft");
    EXPECT_TRUE(Shown(scroller->selectButton.get()));
}

TEST_F(Panels, EveryButtonIsReachableWithTheKeys) {
    Load();
    upgradePanel->SetActive(false);
    // The frame lets the switch of panels take effect before the navigation is examined.
    Frames(1);
    ExpectAllReachable(carPanel);
    // Left and right stay with the vehicle row.
    for (Button* b : ActiveButtons(carPanel)) {
        // Null means that the button has no neighbour on that side, so the key press is not used
        // up by moving the selection.
        EXPECT_EQ(b->FindSelectableOnLeft(), nullptr) << b->object()->name;
        EXPECT_EQ(b->FindSelectableOnRight(), nullptr) << b->object()->name;
    }
    ShowUpgrades();
    // Four rows with an upgrade and a downgrade button make eight; with the levels set in
    // ShowUpgrades six of them should be active. Back and play come on top.
    EXPECT_EQ(ActiveButtons(upgradePanel).size(), 2u + 6u) << "back, play and the row buttons that apply";
    ExpectAllReachable(upgradePanel);
}

TEST_F(Panels, FitTheScreensTheGameRunsOn) {
    struct Size {
        int w, h;
    } sizes[] = {{800, 480}, {1280, 720}, {1024, 768}, {2560, 1440}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        // Each size starts from an empty engine. The panel, scroller and row pointers of the
        // previous round are stale from here until Load fetches them again, and the size is set in
        // between so that the scene is built for it.
        Engine::Reset();
        Screen::SetSize(s.w, s.h);
        Load();
        ShowUpgrades();
        // ShowUpgrades leaves the garage hidden, so each panel is switched on in turn with the
        // other off, and a frame runs before anything is measured.
        for (Object* panel : {carPanel, upgradePanel}) {
            panel->SetActive(true);
            (panel == carPanel ? upgradePanel : carPanel)->SetActive(false);
            Frames(1);
            std::vector<std::pair<std::string, Rect>> boxes;
            // Just the buttons are collected for the overlap check. Texts are left out of it
            // because a label may lie on its own button.
            for (Button* b : ActiveButtons(panel)) boxes.push_back({b->object()->name, b->GetComponent<RectTransform>()->worldRect()});
            for (Text* t : panel->GetComponentsInChildren<Text>()) {
                // Hidden or empty texts draw nothing, so their boxes may lie anywhere.
                if (!t->object()->activeInHierarchy() || t->text().empty()) continue;
                // Vehicles beside the middle one are meant to run off the screen.
                if (auto* b = t->GetComponentInParent<VehicleButtonScript>(); b && b != scroller->GetSelected()) continue;
                Rect r = t->GetComponent<RectTransform>()->worldRect();
                // Half a pixel is allowed for rounding: on a screen 800 wide, a right edge at
                // 800.4 passes and one at 801 fails.
                EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.max().x <= s.w + 0.5f && r.max().y <= s.h + 0.5f)
                    << t->object()->name << " '" << t->text() << "' leaves the screen";
                // The size is judged in screen pixels, not canvas units: a font of 24 at 0.5
                // pixels a unit counts as 12 and passes, while one of 18 counts as 9 and fails.
                EXPECT_GE(t->fontSize * t->GetComponent<RectTransform>()->pixelsPerUnit(), 10.0f) << t->object()->name;
            }
            for (auto& [name, r] : boxes)
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.max().x <= s.w + 0.5f && r.max().y <= s.h + 0.5f) << name;
            // With j starting after i, each pair is compared once and no box with itself.
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    const Rect &a = boxes[i].second, &b = boxes[j].second;
                    // A gap on one axis is enough. Boxes that merely touch count as apart: one
                    // ending at x 100 and one starting at x 100 do not overlap.
                    bool apart = a.max().x <= b.x || b.max().x <= a.x || a.max().y <= b.y || b.max().y <= a.y;
                    EXPECT_TRUE(apart) << boxes[i].first << " overlaps " << boxes[j].first;
                }
        }
    }
}

TEST_F(Panels, KeepsAPictureOfTheUpgradePanel) {
    std::string why;
    // Created before the scene is loaded and kept until the end of the test, since the frames are
    // drawn to it and read back from it. A machine without headless GL skips the test instead of
    // failing it.
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) GTEST_SKIP() << "no headless GL: " << why;
    Screen::SetSize(1280, 720);
    Load();
    ShowUpgrades();
    Frames(1);
    Image shot;
    ASSERT_TRUE(device->ReadScreen(shot));
    const std::string out = std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_garage/upgrades.png";
    ASSERT_TRUE(shot.SavePng(out));
    // The picture must have the width set above, or the sample positions below would point at
    // other places.
    EXPECT_EQ(shot.width, 1280);
    // The cream board fills the middle of the picture.
    int cream = 0;
    // Every fourth pixel each way gives 80 rows of 170 samples, 13600 in all. More than 500 must
    // be cream, about 4 percent, which leaves plenty of room for the widgets lying on the board.
    for (int y = 200; y < 520; y += 4)
        for (int x = 300; x < 980; x += 4) {
            const uint8_t* p = shot.At(x, y);
            // The comparison adds 1 or 0. A pixel of 230, 210, 170 counts; the dark background, at
            // most 0.28 in any channel, does not.
            cream += p[0] > 220 && p[1] > 200 && p[2] > 160;
        }
    EXPECT_GT(cream, 500) << "see " << out;

    // And one of the garage, for a look.
    upgradePanel->SetActive(false);
    // The panels are swapped and a frame drawn, as otherwise ReadScreen would return the upgrade
    // panel again. The content of this picture is not checked.
    carPanel->SetActive(true);
    Frames(1);
    ASSERT_TRUE(device->ReadScreen(shot));
    EXPECT_TRUE(shot.SavePng(std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_garage/garage.png"));
}

}  // namespace
}  // namespace skarvel::garagetest
