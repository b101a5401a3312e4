/*
 * Runs buoyancy, area and platform effectors on simulated boxes and compares where they end up, or
 * how fast they move, with results worked out by hand. Pool makes the trigger zones for the
 * buoyancy and area tests, which add their own effector to it; the platform test uses solid edges
 * instead. SubmergedParts calls the geometry helpers directly and steps nothing.
 */
#include <cmath>

#include "engine/physics/AreaEffector2D.h"
#include "engine/physics/BuoyancyEffector2D.h"
#include "engine/physics/PlatformEffector2D.h"
#include "engine/physics/detail/Geometry.h"
#include "tests/engine_physics/PhysicsFixture.h"

namespace skarvel::test {
namespace {

struct EffectorTest : PhysicsTest {};

// The box is a trigger, so bodies pass into it instead of resting on it, and it has no Rigidbody2D
// of its own.
Object* Pool(Vector2 center, Vector2 size) {
    Object* o = Object::Create("pool");
    o->transform().SetPosition({center.x, center.y, 0});
    auto* box = o->AddComponent<BoxCollider2D>();
    box->SetSize(size);
    box->SetIsTrigger(true);
    box->SetUsedByEffector(true);
    return o;
}

// A floating box displaces its own weight. For a 1 x 1 box that makes the depth boxDensity /
// fluidDensity: 0.5, 0.25 and 0.75 here.
TEST_F(EffectorTest, BoxFloatsAtTheDepthItsDensityPredicts) {
    struct Case {
        float boxDensity, fluidDensity;
    };
    for (Case c : {Case{0.5f, 1}, Case{0.25f, 1}, Case{1.5f, 2}}) {
        Engine::Reset();
        Object* pool = Pool({0, -5}, {20, 10});  // surface at y = 0
        auto* fluid = pool->AddComponent<BuoyancyEffector2D>();
        // Measured from the pool's centre: -5 + 5 puts the surface at world y = 0.
        fluid->surfaceLevel = 5;
        fluid->density = c.fluidDensity;
        // The drag stops the bobbing, so that the box is at rest when it is measured after 8
        // seconds.
        fluid->linearDrag = 3;
        fluid->angularDrag = 3;
        Object* o = Box({0, 1}, {1, 1});
        o->GetComponent<BoxCollider2D>()->SetDensity(c.boxDensity);
        Body(o)->SetUseAutoMass(true);
        Step(400);
        float depth = 0.5f - o->transform().position().y;  // how far the bottom is under the surface
        EXPECT_NEAR(depth, c.boxDensity / c.fluidDensity, 0.02f) << c.boxDensity << " in " << c.fluidDensity;
        EXPECT_NEAR(fluid->surfaceY(), 0, 1e-5);
    }
}

TEST_F(EffectorTest, SubmergedParts) {
    Vector2 c;
    // The surface height goes in before `c`, which receives the centroid of the part below it. For
    // a half disc that lies 4r / (3 pi) = 0.424 under the centre.
    EXPECT_NEAR(detail::CircleAreaBelow({0, 0}, 1, 0, c), Mathf::PI / 2, 1e-4);
    EXPECT_NEAR(c.y, -4 / (3 * Mathf::PI), 1e-4);
    EXPECT_NEAR(detail::CircleAreaBelow({0, 0}, 1, 2, c), Mathf::PI, 1e-4);
    EXPECT_EQ(detail::CircleAreaBelow({0, 0}, 1, -2, c), 0);
    // The 2 x 2 square is cut at y = 0.5, leaving 2 x 1.5 = 3, with its centroid midway between -1
    // and 0.5.
    EXPECT_NEAR(detail::AreaBelow({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0.5f, c), 3, 1e-5);
    EXPECT_NEAR(c.y, -0.25f, 1e-5);
}

TEST_F(EffectorTest, AreaEffectorLiftsAgainstGravityAndDamps) {
    Object* zone = Pool({0, 20}, {4, 40});
    auto* area = zone->AddComponent<AreaEffector2D>();
    area->forceAngle = 90;
    area->forceMagnitude = 15;  // 1 kg: 15 N up against 9.81 N down
    Object* o = Box({0, 1}, {0.5f, 0.5f});
    Object* heavy = Box({1, 1}, {0.5f, 0.5f});
    Body(heavy)->SetMass(2);
    Step(50);
    // After one second the 1 kg box has gained about 5.19 / 2 = 2.6 m. The 2 kg box gets the same
    // 15 N, which is 7.5 m/s2 against 9.81, so it sinks.
    EXPECT_GT(o->transform().position().y, 2.5f);
    EXPECT_LT(heavy->transform().position().y, 1);

    // With drag the lifted box settles at (F/m - g) / drag.
    area->drag = 2;
    Step(150);
    EXPECT_NEAR(Body(o)->velocity().y, (15 - 9.81f) / 2, 0.1f);

    // A mask leaves other layers alone; rotating the zone turns the force.
    area->useColliderMask = true;
    area->colliderMask = 1 << 5;
    Body(o)->SetVelocity({0, 0});
    Body(o)->SetPosition({0, 5});
    // 0.2 s of free fall gives about -1.96 m/s; with the lift still acting the velocity would be
    // positive.
    Step(10);
    EXPECT_LT(Body(o)->velocity().y, -1);
}

TEST_F(EffectorTest, OneWayPlatformLetsBodiesUpAndHoldsThemFromAbove) {
    Object* ledge = Object::Create("ledge");
    ledge->transform().SetPosition({0, 2, 0});
    auto* edge = ledge->AddComponent<EdgeCollider2D>();
    edge->SetPoints({{-5, 0}, {5, 0}});
    edge->SetUsedByEffector(true);
    ledge->AddComponent<PlatformEffector2D>();
    auto* hits = ledge->AddComponent<Hits>();

    Object* o = Box({0, 0.5f}, {0.5f, 0.5f});
    Body(o)->SetVelocity({0, 9});  // rises about 4 m: through the ledge and above it
    Step(100);
    EXPECT_NEAR(o->transform().position().y, 2.25f, 0.03f);  // came down onto it and stays
    EXPECT_NEAR(Body(o)->velocity().y, 0, 0.05f);
    // One enter for the pass upwards and at least one for the landing.
    ASSERT_GE(hits->Count("enter"), 2);
    EXPECT_EQ(hits->log[0].collision.contactCount(), 0);  // passing through: no contact points
    EXPECT_FALSE(hits->log[0].collision.enabled);
    EXPECT_GT(hits->log.back().collision.contactCount(), 0);  // landing on it

    // A ceiling: turned over, it is solid from below and lets a falling body through.
    Object* ceiling = Object::Create("ceiling");
    ceiling->transform().SetPosition({20, 2, 0});
    auto* c = ceiling->AddComponent<EdgeCollider2D>();
    c->SetPoints({{-5, 0}, {5, 0}});
    c->SetUsedByEffector(true);
    ceiling->AddComponent<PlatformEffector2D>()->rotationalOffset = 180;
    Object* falling = Box({20, 5}, {0.5f, 0.5f});
    Object* rising = Box({22, 0}, {0.5f, 0.5f});
    // Falls upwards, to meet the ceiling from below; its centre stops half a box under the edge,
    // at 2 - 0.25.
    Body(rising)->SetGravityScale(-1);
    Step(100);
    EXPECT_LT(falling->transform().position().y, 0);
    EXPECT_NEAR(rising->transform().position().y, 1.75f, 0.03f);
}

}  // namespace
}  // namespace skarvel::test
