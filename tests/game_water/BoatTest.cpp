// The rower on the far lake: it drifts after its target, rows while it lags, turns to face the
// way it goes, and leaves its splashes behind in the scene.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/content/Resources.h"
#include "game/vehicles/BoatAnimControl.h"
#include "tests/game_water/WaterFixture.h"

namespace skarvel {
namespace {

struct Boat : watertest::WaterFixture {
    Object* target = nullptr;
    Object* hat = nullptr;
    BoatAnimControl* boat = nullptr;
    void Make(Object* splash = nullptr) {
        target = Object::Create("target");
        Object* o = Inactive("boat");
        hat = Object::Create("hat", &o->transform());
        boat = o->AddComponent<BoatAnimControl>();
        boat->target = Ref<Transform>(&target->transform());
        boat->hat = Ref<Transform>(&hat->transform());
        boat->splashFX = Ref<Object>(splash);
        o->SetActive(true);
    }
};

TEST_F(Boat, FollowsItsTargetRowingWhileFarAndFacingTheWayItGoes) {
    Make();
    target->transform().SetPosition({20, 5, 0});
    Step(0.5f);
    // Far behind a target ahead: rowing, turned round (180), hat to the other side.
    EXPECT_TRUE(boat->rowing());
    EXPECT_GT(boat->transform().position().x, 0.0f);
    EXPECT_LT(boat->transform().position().x, 20.0f);
    EXPECT_FLOAT_EQ(boat->transform().position().y, 0.0f);  // only x follows
    EXPECT_NEAR(hat->transform().localEulerAngles().y, 360.0f - 75.0f, 0.5f);
    Step(4);
    EXPECT_NEAR(boat->facing(), 180.0f, 1.0f);
    // Caught up within three units: resting.
    Step(10);
    EXPECT_NEAR(boat->transform().position().x, 20.0f, 0.2f);
    EXPECT_FALSE(boat->rowing());
    // The target behind it: it turns back towards 0 and the hat swings.
    target->transform().SetPosition({0, 5, 0});
    Step(8);
    EXPECT_NEAR(boat->facing(), 0.0f, 1.0f);
    EXPECT_NEAR(hat->transform().localEulerAngles().y, 25.0f, 0.5f);
}

TEST_F(Boat, ASplashIsLeftInTheSceneAtTheBoat) {
    Object* fx = Object::CreateTemplate("ripple");
    fx->transform().SetLocalScale({3, 3, 3});
    Make(fx);
    boat->transform().SetPosition({4, 1, 2});
    boat->transform().SetLocalScale({2, 2, 2});
    boat->Splash();
    Object* ripple = Object::Find("ripple");
    ASSERT_NE(ripple, nullptr);
    EXPECT_EQ(ripple->transform().parent(), nullptr);
    EXPECT_NEAR(glm::length(ripple->transform().position() - Vector3{4, 1, 2}), 0.0f, 1e-4f);
    EXPECT_EQ(ripple->transform().localScale(), Vector3(1, 1, 1));

    // Without an effect nothing happens.
    boat->splashFX.reset();
    boat->Splash();
}

}  // namespace
}  // namespace skarvel
