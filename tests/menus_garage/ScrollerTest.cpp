// The garage scroller: the row of vehicle buttons, snapping, keys, the select button and the price
// of a locked vehicle, and the vehicle it comes back to.
#include <cmath>

#include "GarageFixture.h"
#include "engine/content/Resources.h"
#include "engine/render/Sprite.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "game/localization/Localization.h"
#include "game/menus/MenuScript.h"
#include "game/menus/ScrollRectScript.h"
#include "game/menus/VehicleButtonScript.h"

namespace skarvel::garagetest {
namespace {

// One entry of the row for Build, in child order. The name serves as both object name and
// `_identifier`, and the width feeds the spacing that the expected positions are worked out from.
struct ButtonSpec {
    std::string name;
    float width;
    Object* vehicle = nullptr;  // none: an announced vehicle without a template
};

// Build fills these pointers and appends to `buttons` without emptying it, so a test that resets
// the engine and builds again has to clear the list first, or `buttons[0]` would still be the old
// row's.
class Scroller : public GarageTest {
protected:
    ScrollRectScript* script = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* view = nullptr;
    RectTransform* content = nullptr;
    Object* selectButton = nullptr;
    std::vector<VehicleButtonScript*> buttons;

    // A 1000-unit-wide view with the buttons in child order; runs a frame so everything starts.
    void Build(const std::vector<ButtonSpec>& specs, float gap = 40, bool inverseOrder = false) {
        MakeCanvas();
        {
            // The tree is wired inside this scope and the frame runs after it closes, so that
            // frame finds the script with its gap, order and references already set.
            ConstructionScope scope;
            Object* v = Box("scroll", canvas, {1000, 400});
            view = v->GetComponent<RectTransform>();
            scroll = v->AddComponent<ScrollRect>();
            scroll->vertical = false;
            Object* c = Box("content", v, {300, 400});
            content = c->GetComponent<RectTransform>();
            scroll->content = Ref<RectTransform>(content);
            float y = 0;
            for (const ButtonSpec& s : specs) {
                Object* b = Box(s.name, c, {s.width, 300}, {0, y});
                y += 10;  // each keeps its own height on the row
                auto* vb = b->AddComponent<VehicleButtonScript>();
                vb->_identifier = s.name;
                vb->vehicleTemplate = Ref<Object>(s.vehicle);
                buttons.push_back(vb);
            }
            selectButton = Box("selectButton", canvas, {200, 100}, {0, -400});
            script = v->AddComponent<ScrollRectScript>();
            script->gap = gap;
            script->inverseOrder = inverseOrder;
            script->scroll = Ref<ScrollRect>(scroll);
            script->selectButton = Ref<Object>(selectButton);
        }
        Frames(1);
    }
    // The content's x is 0 with the first button in the middle and falls as the row moves left
    // towards later ones.
    float Position() const { return content->anchoredPosition().x; }
    void SetPosition(float x) { content->SetAnchoredPosition({x, content->anchoredPosition().y}); }
    static float CentreOf(const VehicleButtonScript* b) {
        return b->GetComponent<RectTransform>()->anchoredPosition().x;
    }
    // With the default gap of 40, neighbouring centres lie 290 apart (100 + 40 + 150, then 150 +
    // 40 + 100), which gives the stops 0, -290 and -580 that the tests below expect.
    std::vector<ButtonSpec> ThreeCars() {
        return {{"a", 200, Car("a")}, {"b", 300, Car("b")}, {"c", 200, Car("c")}};
    }
};

TEST_F(Scroller, LaysTheButtonsOutFromTheMiddleOfTheView) {
    Build(ThreeCars());
    ASSERT_EQ(script->items.size(), 3u);
    // The first centre sits at half the view, 1000 / 2 = 500. The next ones follow at 500 + 290 =
    // 790 and 790 + 290 = 1080.
    EXPECT_FLOAT_EQ(CentreOf(buttons[0]), 500);
    EXPECT_FLOAT_EQ(CentreOf(buttons[1]), 790);
    EXPECT_FLOAT_EQ(CentreOf(buttons[2]), 1080);
    // A stop is the first centre minus the button's own centre, for example 500 - 790 = -290.
    EXPECT_EQ(script->positions, (std::vector<float>{0, -290, -580}));
    // The content reaches half a view past the last centre, 1080 + 500 = 1580, which lets the last
    // button come to the middle too.
    EXPECT_FLOAT_EQ(content->rect().width, 1580);
    EXPECT_FLOAT_EQ(content->rect().height, 400);
    // Vertical placement stays as built.
    EXPECT_FLOAT_EQ(buttons[2]->GetComponent<RectTransform>()->anchoredPosition().y, 20);
    EXPECT_FLOAT_EQ(Position(), 0);

    // A wider view (another screen) moves the middle; the button in the middle stays there.
    script->ScrollTo(1, false);
    view->SetSizeDelta({1200, 400});
    Frames(1);
    // Half of 1200 is 600, so the centres all shift by 100 and the content ends at 1180 + 600 =
    // 1780. The distances between centres are unchanged, so the stop of button 1 is still -290.
    EXPECT_FLOAT_EQ(CentreOf(buttons[0]), 600);
    EXPECT_FLOAT_EQ(CentreOf(buttons[2]), 1180);
    EXPECT_FLOAT_EQ(content->rect().width, 1780);
    EXPECT_FLOAT_EQ(Position(), -290);
    EXPECT_EQ(script->GetSelected(), buttons[1]);
}

TEST_F(Scroller, InverseOrderLaysTheLastChildOutFirst) {
    Build({{"a", 200, Car("a")}, {"b", 300, Car("b")}, {"c", 100, Car("c")}}, 40, true);
    // `items` holds the layout order while `buttons` keeps the child order, so the front item is
    // the last child here, and it is also the one selected at position 0.
    EXPECT_EQ(script->items.front().get(), buttons[2]->GetComponent<RectTransform>());
    EXPECT_FLOAT_EQ(CentreOf(buttons[2]), 500);
    EXPECT_FLOAT_EQ(CentreOf(buttons[1]), 500 + 50 + 150 + 40);
    EXPECT_FLOAT_EQ(CentreOf(buttons[0]), 740 + 150 + 100 + 40);
    EXPECT_EQ(script->GetSelected(), buttons[2]);
}

TEST_F(Scroller, NearestTakesTheLowerIndexOnATie) {
    Build(ThreeCars());
    struct Case {
        // The ties lie halfway between stops, at -145 and -435, and one unit further left goes to
        // the next button. Positions beyond either end, such as 100 and -5000, give the end
        // button.
        float x;
        int index;
    } cases[] = {{100, 0}, {-145, 0}, {-146, 1}, {-435, 1}, {-436, 2}, {-5000, 2}};
    for (const Case& c : cases) EXPECT_EQ(script->nearest(c.x), c.index) << c.x;
}

TEST_F(Scroller, ADragEndsOnTheButtonItsThrowReachesAfterAStraightRun) {
    Build(ThreeCars());
    struct Case {
        // At rest, -200 is nearer to -290 than to 0. A throw of 400 to the right has to carry it
        // past the tie at -145, and one of -1000 from -100 has to pass -435 to reach the last
        // stop.
        float from, velocity, target;
    } cases[] = {{-200, 0, -290}, {-200, 400, 0}, {-100, -1000, -580}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        SetPosition(c.from);
        scroll->SetVelocity({c.velocity, 0});
        // The event is empty: the throw comes from the velocity set on the ScrollRect, which is
        // zeroed afterwards so that the run alone moves the row.
        script->OnEndDrag(PointerEventData{});
        EXPECT_TRUE(script->scrolling);
        EXPECT_EQ(scroll->velocity(), Vector2(0, 0));
        Frames(2);  // 0.1 s of 0.25
        // The run is linear, so 0.1 s of 0.25 s covers 0.4 of the way: from -200 to -290 that is
        // -236. Three more frames of 0.05 s complete it.
        EXPECT_NEAR(Position(), c.from + (c.target - c.from) * 0.4f, 0.5f);
        Frames(3);
        EXPECT_FALSE(script->scrolling);
        EXPECT_FLOAT_EQ(Position(), c.target);
    }

    // Taking hold of the row again stops the run where it is.
    SetPosition(-200);
    script->OnEndDrag(PointerEventData{});
    Frames(1);
    script->OnBeginDrag(PointerEventData{});
    const float held = Position();
    // Five frames are as long as a whole run, so one that was still going would have reached -290
    // by now.
    Frames(5);
    EXPECT_FALSE(script->scrolling);
    EXPECT_FLOAT_EQ(Position(), held);
}

TEST_F(Scroller, ArrowKeysStepThroughTheRowAndReturnOnAComingSoonVehicleDoesNothing) {
    std::vector<ButtonSpec> specs = ThreeCars();
    specs[2] = {"soon", 200, Car("soon", 500, 0, true)};
    Build(specs);
    Object* menu = Object::Create("Menu");
    // With a menu in the scene, Return having no effect below cannot be put down to a missing
    // MenuScript.
    menu->AddComponent<MenuScript>();
    Frames(1);

    EXPECT_TRUE(KeyDown(script, KeyCode::LeftArrow));  // at the first: taken, nothing moves
    EXPECT_FALSE(script->scrolling);
    EXPECT_TRUE(KeyDown(script, KeyCode::RightArrow));
    EXPECT_TRUE(script->scrolling);
    EXPECT_FALSE(KeyDown(script, KeyCode::RightArrow)) << "keys wait for the run to end";
    Frames(5);
    EXPECT_FLOAT_EQ(Position(), -290);
    EXPECT_TRUE(KeyDown(script, KeyCode::RightArrow));
    Frames(5);
    EXPECT_FLOAT_EQ(Position(), -580);
    EXPECT_TRUE(KeyDown(script, KeyCode::RightArrow));  // at the last
    EXPECT_FALSE(script->scrolling);
    // KeyDown tells whether the script took the key. Keys it has no use for are refused, unlike an
    // arrow at the end of the row, which is taken without moving anything.
    EXPECT_FALSE(KeyDown(script, KeyCode::Escape));
    EXPECT_FALSE(KeyDown(script, KeyCode::UpArrow));

    ASSERT_EQ(script->GetSelected(), buttons[2]);
    ASSERT_TRUE(buttons[2]->comingSoon());
    const std::string before = Preferences::GetString("last_vehicle", "none");
    // Both confirm keys are taken although nothing is chosen: no template is set and the stored
    // last vehicle stays as it was.
    EXPECT_TRUE(KeyDown(script, KeyCode::Return));
    EXPECT_TRUE(KeyDown(script, KeyCode::JoystickButton0));
    EXPECT_EQ(GameManager::vehicleTemplate(), nullptr);
    EXPECT_EQ(Preferences::GetString("last_vehicle", "none"), before);

    EXPECT_TRUE(KeyDown(script, KeyCode::LeftArrow));
    Frames(5);
    EXPECT_FLOAT_EQ(Position(), -290);
}

TEST_F(Scroller, ComingSoonUnlessPeekedAtOrOwned) {
    struct Case {
        // A vehicle is coming soon when it is marked, not peeked at and not owned. A button
        // without a vehicle counts as coming soon even though nothing marks it, as in the last
        // case.
        bool marked, sneakPeek, owned, hasVehicle, comingSoon;
    } cases[] = {{false, false, false, true, false}, {true, false, false, true, true}, {true, true, false, true, false},
                 {true, false, true, true, false},   {false, false, false, false, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // A fresh id per case keeps the vehicle added to the profile in one case from counting as
        // owned in another.
        const std::string id = "car" + std::to_string(n++);
        link.config.sneakPeek = c.sneakPeek;
        if (c.owned) GameManager::AddVehicle(id, false);
        Object* b = Object::Create("button");
        auto* vb = b->AddComponent<VehicleButtonScript>();
        vb->vehicle = c.hasVehicle ? Ref<CarScript>(Car(id, 100, 0, c.marked)->GetComponent<CarScript>()) : nullptr;
        EXPECT_EQ(vb->comingSoon(), c.comingSoon);
    }
}

TEST_F(Scroller, AButtonShowsItsVehiclesPictureAtItsOwnSizeOrNone) {
    MakeCanvas();
    Object* withPicture = Car("pictured");
    auto* sprite = Resources::Load<Sprite>("Sprites/UI/ui_icon_coin");  // 96 x 96 texels
    if (!sprite || !sprite->texture()) GTEST_SKIP() << "the art was not drawn in this build";
    withPicture->GetComponent<CarScript>()->preview = Ref<EngineObject>(sprite);
    for (Object* car : {withPicture, Car("plain")}) {
        SCOPED_TRACE(car->name);
        VehicleButtonScript* vb = nullptr;
        UiImage* image = nullptr;
        {
            ConstructionScope scope;
            Object* b = Box("button", canvas, {300, 200});
            // The sizes differ from the picture's 96 on purpose: with a picture both image and
            // button become 96 wide, without one they keep 50 and 300. The button's height of 200
            // stays in both cases.
            image = Box("previewImage", b, {50, 50})->AddComponent<UiImage>();
            vb = b->AddComponent<VehicleButtonScript>();
            vb->vehicleTemplate = Ref<Object>(car);
            vb->previewImage = Ref<UiImage>(image);
        }
        Frames(1);
        const bool pictured = car == withPicture;
        EXPECT_EQ(image->enabled(), pictured) << "no blank box without a picture";
        EXPECT_FLOAT_EQ(image->GetComponent<RectTransform>()->rect().width, pictured ? 96 : 50);
        EXPECT_FLOAT_EQ(vb->GetComponent<RectTransform>()->rect().width, pictured ? 96 : 300);
        EXPECT_FLOAT_EQ(vb->GetComponent<RectTransform>()->rect().height, 200);
    }
}

TEST_F(Scroller, TheSelectButtonAndThePriceFollowTheVehicleInTheMiddle) {
    Object* coins = Car("coins", 900, 0);
    Object* gems = Car("gems", 700, 50);
    Object* soon = Car("soon", 300, 0, true);
    Build({{"coins", 200, coins}, {"gems", 200, gems}, {"soon", 200, soon}, {"free", 200, nullptr}});
    // A locked vehicle shows its price: gems for a gem vehicle, coins otherwise; an owned one none.
    EXPECT_EQ(ScrollRectScript::PriceOf(buttons[0]), Price(0, 0, 900, std::nullopt));
    // The gem amount comes first and the coin amount third, so a gem vehicle's price still carries
    // its 700 coins.
    EXPECT_EQ(ScrollRectScript::PriceOf(buttons[1]), Price(50, 0, 700, std::nullopt));
    // The last button has no vehicle, so there is nothing to price.
    EXPECT_EQ(ScrollRectScript::PriceOf(buttons[3]), std::nullopt);
    GameManager::AddVehicle("coins", false);
    EXPECT_EQ(ScrollRectScript::PriceOf(buttons[0]), std::nullopt);

    EXPECT_TRUE(Shown(selectButton));
    // A jump without a run updates the select button at once, with no frame in between.
    script->ScrollTo(2, false);
    EXPECT_FALSE(Shown(selectButton)) << "a coming-soon vehicle cannot be chosen";
    EXPECT_EQ(buttons[2]->titleText.get(), nullptr);

    // Buying it (any change of the player's state) brings the select button back.
    GameManager::AddVehicle("soon", false);
    // Ownership alone does not refresh the row. The button stays hidden until StateChanged has
    // been raised and a frame has run.
    EXPECT_FALSE(Shown(selectButton));
    GameManager::StateChanged();
    Frames(1);
    EXPECT_TRUE(Shown(selectButton));
    script->ScrollTo(3, false);
    EXPECT_FALSE(Shown(selectButton));
}

TEST_F(Scroller, ComesBackToTheLastVehicleChosen) {
    struct Case {
        std::string last;
        float position;
    } cases[] = {{"b", -290}, {"c", -580}, {"nobody", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        Engine::Reset();
        buttons.clear();
        // The preference has to be stored before Build, whose frame starts the script that reads
        // it.
        Preferences::SetString("last_vehicle", c.last);
        Build(ThreeCars());
        // A name that matches no button leaves the row at the first one. A match is placed
        // directly, with no run to wait for.
        EXPECT_FLOAT_EQ(Position(), c.position);
        EXPECT_FALSE(script->scrolling);
    }
}

}  // namespace
}  // namespace skarvel::garagetest
