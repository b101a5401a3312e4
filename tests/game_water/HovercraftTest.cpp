// The hovercraft on its cushions: the height it rests at over ground and water, thrust and tilt
// against height, the pedals, and the parked hold.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/Physics2D.h"
#include "game/vehicles/HovercraftCushion.h"
#include "game/vehicles/HovercraftScript.h"
#include "tests/game_water/WaterFixture.h"

namespace skarvel {
namespace {

struct Hovercraft : watertest::WaterFixture {
    HovercraftScript* Spawn(Vector3 at, int level = 1) {
        Object* tmpl = Resources::Load<Object>("Vehicles/Templates/hovercraft");
        if (!tmpl) return nullptr;
        Object* o = Instantiate(tmpl, at, Quaternion{1, 0, 0, 0});
        auto* h = o->GetComponent<HovercraftScript>();
        h->SetUpgradeLevels(level, level, level, level);
        return h;
    }
    // Height of the chassis origin above the surface where the cushions' lift carries the whole
    // vehicle and the hold-down force: each cushion pushes liftForce × (height − gap)³.
    static float RestHeight(const HovercraftScript& h) {
        float mass = 0;
        for (Rigidbody2D* rb : h.object()->GetComponentsInChildren<Rigidbody2D>()) mass += rb->mass();
        const auto& cushions = h.cushions;
        const HovercraftCushion& c = *cushions[0].get();
        const float load = (mass * 9.81f + h.holdDown()) / (float(cushions.size()) * c.liftForce);
        const float gap = c.height() - std::cbrt(load);
        const float below = h.chassis->transform().position().y - c.transform().position().y;
        return below + gap;
    }
    // The vehicle put down with its chassis `height` above `surface`.
    HovercraftScript* SpawnAbove(float surface, float height, int level) {
        HovercraftScript* h = Spawn({0, 0, 0}, level);
        if (!h) return nullptr;
        const float y = h->chassis->transform().position().y - h->transform().position().y;
        Object* root = h->object();
        DestroyImmediate(root);
        return Spawn({0, surface + height - y, 0}, level);
    }
};

TEST_F(Hovercraft, RestsAtTheCushionsHeightOverGroundAndOverWater) {
    struct Case {
        const char* what;
        bool water;
        int level;
    };
    for (Case c : {Case{"ground", false, 1}, Case{"water", true, 1}, Case{"ground, stiffest", false, 11},
                   Case{"water, stiffest", true, 11}}) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        const float surface = 0;
        if (c.water) {
            Floor(-6);
            Pool(-20, 20, surface, -6);
        } else {
            Floor(surface);
        }
        // Put down at the height the lift predicts, it stays there: the cushions carry it.
        HovercraftScript* probe = Spawn({0, 5, 0}, c.level);
        ASSERT_NE(probe, nullptr);
        const float rest = RestHeight(*probe);
        DestroyImmediate(probe->object());
        HovercraftScript* h = SpawnAbove(surface, rest, c.level);
        float lowest = 1e9f, highest = -1e9f;
        for (int i = 0; i < 250; ++i) {
            Step(0.02f);
            const float y = h->chassis->transform().position().y - surface;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
        EXPECT_NEAR(lowest, rest, 0.03f);
        EXPECT_NEAR(highest, rest, 0.03f);
        for (auto& cushion : h->cushions) EXPECT_EQ(cushion->overWater(), c.water);
        // Parked: nothing pressed, so it held its place and burnt nothing.
        EXPECT_NEAR(h->chassis->transform().position().x, 0.0f, 0.02f);
        EXPECT_EQ(h->remainingFuel, 1.0f);
        // Dust only over the ground.
        for (auto& cushion : h->cushions) EXPECT_EQ(cushion->dust()->emission.enabled, !c.water);
    }
}

// With nothing within five units below, thrust falls to 30 percent and tilt is full; on the
// ground thrust is full and tilt almost nothing. Both pedals cancel and spin the fan backwards.
TEST_F(Hovercraft, ThrustFallsAndTiltGrowsWithHeight) {
    Floor(0);
    HovercraftScript* probe = Spawn({0, 5, 0});
    ASSERT_NE(probe, nullptr);
    const float rest = RestHeight(*probe);
    DestroyImmediate(probe->object());
    HovercraftScript* h = SpawnAbove(0, rest, 1);
    Step(1);
    h->go = true;
    Step(0.02f);
    EXPECT_FALSE(h->parked);
    EXPECT_GT(h->lastThrust(), 0.9f * h->thrust());
    EXPECT_LT(std::fabs(h->lastTorque()), 0.1f * h->tilt());
    EXPECT_FLOAT_EQ(h->spin(), 2000.0f);
    h->stop = true;
    Step(0.02f);
    EXPECT_FLOAT_EQ(h->lastThrust(), 0.0f);
    EXPECT_FLOAT_EQ(h->lastTorque(), 0.0f);
    EXPECT_FLOAT_EQ(h->spin(), -2000.0f);

    // Lifted well clear of the ground.
    h->stop = false;
    Rigidbody2D* body = h->chassisBody();
    body->SetPosition({body->position().x, 8});
    body->SetVelocity({0, 0});
    Step(0.02f);
    EXPECT_FLOAT_EQ(h->lastHeightFactor(), 1.0f);
    EXPECT_FLOAT_EQ(h->lastThrust(), 0.3f * h->thrust());
    EXPECT_FLOAT_EQ(h->lastTorque(), h->tilt());
    // Halfway to the tilt height: thrust 1 − 0.7 × (½)³ of full.
    body->SetPosition({body->position().x, 0.5f * h->heightForFullTilt()});
    body->SetVelocity({0, 0});
    Step(0.02f);
    EXPECT_NEAR(h->lastHeightFactor(), 0.125f, 0.02f);
    EXPECT_NEAR(h->lastThrust(), (1 - 0.7f * 0.125f) * h->thrust(), 0.02f * h->thrust());
}

TEST_F(Hovercraft, UpgradesSetSpeedThrustTiltAndHoldDown) {
    Floor(0);
    HovercraftScript* h = Spawn({0, 1.2f, 0}, 1);
    ASSERT_NE(h, nullptr);
    Step(0.02f);
    struct Case {
        int level;
        float fraction;
    };
    for (Case c : {Case{1, 0.0f}, Case{6, 0.5f}, Case{11, 1.0f}}) {
        SCOPED_TRACE(c.level);
        h->SetUpgradeLevels(c.level, c.level, c.level, c.level);
        const float f = c.fraction;
        EXPECT_FLOAT_EQ(h->speedCap(), h->minSpeed + (h->maxSpeed - h->minSpeed) * f);
        EXPECT_FLOAT_EQ(h->thrust(), h->minAcceleration + (h->maxAcceleration - h->minAcceleration) * f);
        EXPECT_FLOAT_EQ(h->tilt(), h->minTiltForce + (h->maxTiltForce - h->minTiltForce) * f);
        EXPECT_FLOAT_EQ(h->holdDown(), h->minDownForce + (h->maxDownForce - h->minDownForce) * f);
        EXPECT_FLOAT_EQ(h->angularDrag(), h->chassisBody()->angularDrag());
        for (auto& cushion : h->cushions) EXPECT_FLOAT_EQ(cushion->autoAdjustInAir, f * h->autoTilt * 0.002f);
    }
    h->invertedTilt = true;
    h->ApplyUpgrades();
    EXPECT_FLOAT_EQ(h->tilt(), -h->maxTiltForce);
    // The cushions' rays see the ground and the pools, not the vehicle itself or pick-ups.
    const int mask = h->heightMask();
    EXPECT_TRUE(mask & (1 << PhysicsLayers::Terrain));
    EXPECT_TRUE(mask & (1 << PhysicsLayers::Default));
    for (int layer : {PhysicsLayers::Vehicle, PhysicsLayers::Driver, PhysicsLayers::InteractiveObject, PhysicsLayers::Ghost})
        EXPECT_FALSE(mask & (1 << layer)) << layer;
}

}  // namespace
}  // namespace skarvel
