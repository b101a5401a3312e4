#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/detail/Geometry.h"
#include "tests/engine_physics/PhysicsFixture.h"

namespace skarvel::test {
namespace {

struct ContactTest : PhysicsTest {};

TEST_F(ContactTest, CollisionEnterCarriesContactsAndImpactVelocity) {
    Object* g = Ground();
    auto* groundHits = g->AddComponent<Hits>();
    Object* o = Box({0, 3});
    auto* hits = o->AddComponent<Hits>();
    Step(60);
    ASSERT_EQ(hits->Count("enter"), 1);
    ASSERT_EQ(groundHits->Count("enter"), 1);
    const Collision2D& c = hits->log[0].collision;
    EXPECT_EQ(c.collider, g->GetComponent<EdgeCollider2D>());
    EXPECT_EQ(c.otherCollider, o->GetComponent<BoxCollider2D>());
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.otherRigidbody, Body(o));
    ASSERT_EQ(c.contactCount(), 2);
    for (auto& p : c.contacts) {
        EXPECT_NEAR(p.normal.y, 1, 1e-4);  // from the ground up to the box
        EXPECT_NEAR(p.point.y, 0, 0.02);
    }
    // Dropped 2.5 m: about sqrt(2 g h) = 7 m/s down when it lands.
    EXPECT_NEAR(c.relativeVelocity.y, -7.0f, 0.2f);
    EXPECT_NEAR(groundHits->log[0].collision.relativeVelocity.y, 7.0f, 0.2f);
    EXPECT_NEAR(groundHits->log[0].collision.contacts[0].normal.y, -1, 1e-4);

    Body(o)->SetVelocity({0, 10});
    Step(10);
    EXPECT_EQ(hits->Count("exit"), 1);
    EXPECT_EQ(groundHits->Count("exit"), 1);
}

TEST_F(ContactTest, EdgesAreSolidFromBothSidesAndSmoothAcrossVertices) {
    Object* g = Object::Create("ground");
    std::vector<Vector2> pts;
    for (int i = -20; i <= 20; ++i) pts.push_back({float(i), 0});
    g->AddComponent<EdgeCollider2D>()->SetPoints(pts);
    Object* above = Box({0, 2});
    Object* below = Box({3, -2});
    Body(below)->SetGravityScale(-1);
    Step(100);
    EXPECT_NEAR(above->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(below->transform().position().y, -0.5f, 0.03f);
    // A box sliding over the inner vertices keeps going without catching on them.
    Body(above)->SetVelocity({6, 0});
    Step(25);
    EXPECT_GT(above->transform().position().x, 1.5f);
    EXPECT_NEAR(Body(above)->rotation(), 0, 0.5f);
}

// A one-sided edge holds what comes from the left of its points' direction and lets what comes
// from the other side through; the sides are the collider's own, so a mirrored object keeps them.
TEST_F(ContactTest, OneSidedEdgesHoldOnlyOnTheirLeft) {
    struct Case {
        const char* name;
        bool rightToLeft, mirrored;
        float aboveY, belowY;  // where a box dropped on it from above / pushed up from below settles
    } cases[] = {
        {"left to right", false, false, 0.5f, -99},
        {"right to left", true, false, -99, -0.5f},
        {"left to right, mirrored", false, true, 0.5f, -99},
        {"right to left, mirrored", true, true, -99, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Reset();
        Object* g = Object::Create("ground");
        if (c.mirrored) g->transform().SetLocalScale({-1, 1, 1});
        std::vector<Vector2> pts;
        for (int i = -20; i <= 20; ++i) pts.push_back({float(c.rightToLeft ? -i : i), 0});
        auto* edge = g->AddComponent<EdgeCollider2D>();
        edge->SetPoints(pts);
        edge->SetOneSided(true);
        Object* above = Box({0, 2});
        Object* below = Box({5, -2});
        Body(below)->SetGravityScale(-1);
        Step(100);
        // Passing through sends a box far beyond the edge.
        auto settled = [](Object* o, float expected) {
            float y = o->transform().position().y;
            return expected < -90 ? std::fabs(y) > 5 : std::fabs(y - expected) < 0.03f;
        };
        EXPECT_TRUE(settled(above, c.aboveY)) << above->transform().position().y;
        EXPECT_TRUE(settled(below, c.belowY)) << below->transform().position().y;
    }
}

TEST_F(ContactTest, TriggerEnterAndExitOncePerColliderPair) {
    Physics2D::SetGravity({0, 0});
    Object* zone = Object::Create("zone");
    auto* trigger = zone->AddComponent<BoxCollider2D>();
    trigger->SetSize({2, 2});
    trigger->SetIsTrigger(true);
    auto* zoneHits = zone->AddComponent<Hits>();

    // One body, two colliders: the zone hears about each.
    Object* car = Box({-5, 0});
    auto* second = Object::Create("second", &car->transform());
    second->transform().SetLocalPosition({0.2f, 0, 0});
    second->AddComponent<CircleCollider2D>()->SetRadius(0.3f);
    auto* carHits = car->AddComponent<Hits>();
    auto* secondHits = second->AddComponent<Hits>();
    Body(car)->SetVelocity({5, 0});
    Step(100);  // crosses the zone
    EXPECT_EQ(zoneHits->Count("tenter"), 2);
    EXPECT_EQ(zoneHits->Count("texit"), 2);
    EXPECT_EQ(carHits->Count("tenter"), 2);      // the body's object hears for both colliders
    EXPECT_EQ(secondHits->Count("tenter"), 1);   // the collider's own object for its own
    EXPECT_EQ(zoneHits->Count("enter"), 0);      // no collision with a trigger
    EXPECT_EQ(car->transform().position().y, 0); // passed straight through
}

TEST_F(ContactTest, ExitsWhenAColliderOrBodyLeavesTheSimulation) {
    Physics2D::SetGravity({0, 0});
    Object* zone = Object::Create("zone");
    auto* trigger = zone->AddComponent<BoxCollider2D>();
    trigger->SetSize({4, 4});
    trigger->SetIsTrigger(true);
    auto* zoneHits = zone->AddComponent<Hits>();
    Object* a = Box({0, 0});
    Object* b = Box({1, 1}, {0.5f, 0.5f});
    Step(1);
    ASSERT_EQ(zoneHits->Count("tenter"), 2);

    a->GetComponent<BoxCollider2D>()->SetEnabled(false);
    EXPECT_EQ(zoneHits->Count("texit"), 1);  // at once, naming the collider that left
    EXPECT_EQ(zoneHits->log.back().other, a->GetComponent<BoxCollider2D>());
    EXPECT_FALSE(trigger->IsTouching(a->GetComponent<BoxCollider2D>()));
    a->GetComponent<BoxCollider2D>()->SetEnabled(true);
    Step(1);
    EXPECT_EQ(zoneHits->Count("tenter"), 3);

    b->SetActive(false);
    EXPECT_EQ(zoneHits->Count("texit"), 2);
    b->SetActive(true);
    Step(1);
    EXPECT_EQ(zoneHits->Count("tenter"), 4);
    Destroy(b);
    Step(1);  // destroyed at the end of the frame
    EXPECT_EQ(zoneHits->Count("texit"), 3);
    Body(a)->SetSimulated(false);
    EXPECT_EQ(zoneHits->Count("texit"), 4);
    Body(a)->SetSimulated(true);
    Step(1);
    EXPECT_EQ(zoneHits->Count("tenter"), 5);

    // Changing a body's type keeps a touching pair touching: no extra exit and enter.
    Body(a)->SetBodyType(RigidbodyType2D::Kinematic);
    Body(a)->SetBodyType(RigidbodyType2D::Dynamic);
    Step(2);
    EXPECT_EQ(zoneHits->Count("texit"), 4);
    EXPECT_EQ(zoneHits->Count("tenter"), 5);
    EXPECT_TRUE(trigger->IsTouching(a->GetComponent<BoxCollider2D>()));
}

TEST_F(ContactTest, DisabledComponentsStillHearContacts) {
    Physics2D::SetGravity({0, 0});
    Object* zone = Object::Create("zone");
    zone->AddComponent<CircleCollider2D>()->SetIsTrigger(true);
    auto* hits = zone->AddComponent<Hits>();
    hits->SetEnabled(false);
    Box({0.2f, 0});
    Step(1);
    EXPECT_EQ(hits->Count("tenter"), 1);
}

TEST_F(ContactTest, LayerMatrixStopsCollisionsAndCanBeChangedWhileRunning) {
    Ground()->layer = 10;
    Object* a = Box({0, 0.5f});
    Object* b = Box({0, 3});
    a->layer = 8;
    b->layer = 9;
    Physics2D::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(9, 8));
    EXPECT_EQ(Physics2D::GetLayerCollisionMask(8) & (1 << 9), 0);
    EXPECT_NE(Physics2D::GetLayerCollisionMask(8) & (1 << 10), 0);
    Step(100);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.03f);  // fell through a onto the ground

    Physics2D::IgnoreLayerCollision(8, 9, false);
    Body(b)->SetPosition({0, 3});
    Step(100);
    EXPECT_NEAR(b->transform().position().y, 1.5f, 0.05f);  // now it lands on a

    // A layer changed on the object takes effect at the next step.
    b->layer = 9;
    a->layer = 0;
    Physics2D::IgnoreLayerCollision(0, 9);
    Step(100);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.05f);
}

TEST_F(ContactTest, LayerNames) {
    struct Case {
        const char* name;
        int layer;
    };
    for (Case c : {Case{"Default", 0}, Case{"kart", 8}, Case{"Terrain", 10}, Case{"InteractiveObject", 11},
                   Case{"HovercraftCushion", 12}, Case{"Ghost", 13}, Case{"nothing", -1}}) {
        EXPECT_EQ(Physics2D::NameToLayer(c.name), c.layer) << c.name;
        if (c.layer >= 0) {
            EXPECT_EQ(Physics2D::LayerToName(c.layer), c.name);
        }
    }
    EXPECT_EQ(Physics2D::LayerToName(9), "");
    EXPECT_EQ(Physics2D::GetMask({"kart", "Terrain"}), (1 << 8) | (1 << 10));
}

TEST_F(ContactTest, IsTouchingLayers) {
    Object* g = Ground();
    g->layer = 10;
    Object* o = Ball({0, 0.6f});
    o->layer = 8;
    Step(10);
    auto* c = o->GetComponent<CircleCollider2D>();
    EXPECT_TRUE(c->IsTouchingLayers(1 << 10));
    EXPECT_TRUE(c->IsTouchingLayers());
    EXPECT_FALSE(c->IsTouchingLayers(1 << 11));
    EXPECT_TRUE(c->IsTouching(g->GetComponent<EdgeCollider2D>()));
    EXPECT_TRUE(Body(o)->IsTouchingLayers(1024));
}

TEST_F(ContactTest, RaycastMasksTriggersAndStartingInside) {
    Object* ground = Ground();
    ground->layer = 10;
    Object* water = Object::Create("water");
    water->transform().SetPosition({5, 1, 0});
    auto* w = water->AddComponent<BoxCollider2D>();
    w->SetSize({2, 2});
    w->SetIsTrigger(true);
    Object* crate = Box({10, 3}, {2, 2}, RigidbodyType2D::Kinematic);
    crate->layer = 11;
    Step(1);

    RaycastHit2D down = Physics2D::Raycast({0, 5}, {0, -1}, 10, 1 << 10);
    ASSERT_TRUE(down);
    EXPECT_EQ(down.collider, ground->GetComponent<EdgeCollider2D>());
    EXPECT_NEAR(down.distance, 5, 1e-4);
    EXPECT_NEAR(down.fraction, 0.5f, 1e-5);
    EXPECT_NEAR(down.normal.y, 1, 1e-5);
    EXPECT_FALSE(Physics2D::Raycast({0, 5}, {0, -1}, 4));         // too short
    EXPECT_FALSE(Physics2D::Raycast({0, 5}, {0, -1}, 10, 1 << 3));  // masked out
    RaycastHit2D up = Physics2D::Raycast({0, -5}, {0, 1}, 10);
    ASSERT_TRUE(up);  // the edge is hit from below too
    EXPECT_NEAR(up.normal.y, -1, 1e-5);

    // Triggers are hit, and a ray that starts inside reports distance 0.
    RaycastHit2D wet = Physics2D::Raycast({5, 5}, {0, -2}, 10);
    EXPECT_EQ(wet.collider, w);
    EXPECT_NEAR(wet.distance, 3, 1e-4);
    RaycastHit2D inside = Physics2D::Raycast({10, 3}, {0, -1}, 10);
    EXPECT_EQ(inside.collider, crate->GetComponent<BoxCollider2D>());
    EXPECT_EQ(inside.rigidbody, Body(crate));
    EXPECT_EQ(inside.distance, 0);
    EXPECT_EQ(inside.point, Vector2(10, 3));
    RaycastHit2D past = Physics2D::Raycast({10, 3}, {0, -1}, 10, 1 << 10);  // the crate is masked out
    EXPECT_EQ(past.collider, ground->GetComponent<EdgeCollider2D>());
    Physics2D::SetQueriesHitTriggers(false);
    EXPECT_EQ(Physics2D::Raycast({5, 5}, {0, -1}, 10).collider, ground->GetComponent<EdgeCollider2D>());
    EXPECT_FALSE(Physics2D::Raycast({0, 5}, {0, 0}, 10));  // no direction, no hit
}

TEST_F(ContactTest, OverlapPointAndBounds) {
    Object* o = Box({2, 3}, {2, 4});
    o->transform().SetEulerAngles({0, 0, 90});
    auto* box = o->GetComponent<BoxCollider2D>();
    Bounds b = box->bounds();
    EXPECT_NEAR(b.size().x, 4, 1e-4);
    EXPECT_NEAR(b.size().y, 2, 1e-4);
    EXPECT_NEAR(b.center.x, 2, 1e-4);
    Step(1);
    EXPECT_TRUE(box->OverlapPoint({3.5f, 3}));
    EXPECT_FALSE(box->OverlapPoint({2, 4.5f}));
    EXPECT_EQ(Physics2D::OverlapPoint({3.5f, 3}), box);
}

TEST_F(ContactTest, WorldCollidersFollowTheirObject) {
    Object* holder = Object::Create("holder");
    Object* wall = Object::Create("wall", &holder->transform());
    wall->AddComponent<BoxCollider2D>();
    Step(1);
    EXPECT_TRUE(Physics2D::OverlapPoint({0, 0}));
    holder->transform().SetPosition({5, 0, 0});  // a parent moves: the collider goes along
    Step(1);
    EXPECT_FALSE(Physics2D::OverlapPoint({0, 0}));
    EXPECT_TRUE(Physics2D::OverlapPoint({5, 0}));
    wall->transform().SetLocalScale({4, 1, 1});
    Step(1);
    EXPECT_TRUE(Physics2D::OverlapPoint({6.9f, 0}));
}

TEST_F(ContactTest, ConcavePolygonsAreSplitIntoConvexPiecesOfTheSameArea) {
    // An L, a U of 40 vertices along a sawtooth, and a star: area is kept, pieces are convex.
    std::vector<std::vector<Vector2>> shapes;
    shapes.push_back({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    std::vector<Vector2> saw;
    for (int i = 0; i <= 19; ++i) saw.push_back({float(i), i % 2 ? 0.5f : 0.0f});
    saw.push_back({19, -2});
    saw.push_back({0, -2});
    shapes.push_back(saw);
    std::vector<Vector2> star;
    for (int i = 0; i < 10; ++i) {
        float a = float(i) * Mathf::PI / 5, r = i % 2 ? 0.4f : 1.0f;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    std::reverse(star.begin(), star.end());  // clockwise on purpose
    shapes.push_back(star);
    for (auto& shape : shapes) {
        auto pieces = detail::DecomposeConvex(shape, 8);
        float total = 0;
        for (auto& p : pieces) {
            EXPECT_LE(p.size(), 8u);
            EXPECT_TRUE(detail::IsConvex(p));
            total += detail::SignedArea(p);
        }
        EXPECT_NEAR(total, std::fabs(detail::SignedArea(shape)), 1e-4f);
    }

    // In the simulation: an L-shaped body with the mass of its area, resting on its long side.
    Ground();
    Object* o = Object::Create("L");
    o->transform().SetPosition({0, 2, 0});
    auto* poly = o->AddComponent<PolygonCollider2D>();
    poly->SetPath(0, shapes[0]);
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->SetUseAutoMass(true);
    EXPECT_NEAR(rb->mass(), 5, 1e-3);
    Step(150);
    EXPECT_NEAR(o->transform().position().y, 0, 0.03f);
    EXPECT_TRUE(poly->OverlapPoint({0.5f, 2.5f}));   // in the upright arm
    EXPECT_FALSE(poly->OverlapPoint({2, 2}));        // in the notch
}

TEST_F(ContactTest, DegenerateShapesAreLeftOutInsteadOfReachingTheSolver) {
    // The solver aborts on slivers, repeated chain points and empty circles: none may get there.
    Ground();
    Object* o = Box({0, 2}, {0, 0});
    o->AddComponent<CircleCollider2D>()->SetRadius(0);
    o->AddComponent<EdgeCollider2D>()->SetPoints({{0, 0}, {0, 0}, {1e-4f, 0}});
    o->AddComponent<EdgeCollider2D>()->SetPoints({{0, 0}});
    auto* poly = o->AddComponent<PolygonCollider2D>();
    poly->SetPaths({{{0, 0}, {1, 0}, {2, 1e-7f}},                          // flat
                    {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}},       // repeated points
                    {{0, 0}, {1, 1}, {1, 0}, {0, 1}},                       // a bow tie
                    {{0, 0}, {1e-4f, 0}, {0, 1e-4f}},                       // tiny
                    {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 2.000001f}, {0, 2}}});  // nearly straight
    o->transform().SetLocalScale({1, 0, 1});  // squashed flat
    Step(5);
    o->transform().SetLocalScale({1, 1, 1});
    Step(100);
    EXPECT_TRUE(std::isfinite(o->transform().position().y));
    EXPECT_NEAR(o->transform().position().y, 0, 0.05f);  // the usable square pieces land
}

TEST_F(ContactTest, MaterialTakesEffectWhenTheColliderIsEnabledAgain) {
    // A 1 in 2 slope: friction 0.4 (the default) lets a box slide, 1 holds it.
    Object* ramp = Object::Create("ramp");
    ramp->AddComponent<EdgeCollider2D>()->SetPoints({{-10, 10}, {10, 0}});
    PhysicsMaterial2D sticky(1.0f, 0), slick(0.0f, 0);
    ramp->GetComponent<EdgeCollider2D>()->SetSharedMaterial(&sticky);
    Object* o = Box({0, 5.7f});
    auto* box = o->GetComponent<BoxCollider2D>();
    box->SetSharedMaterial(&sticky);
    EXPECT_EQ(box->friction(), 1.0f);
    Step(50);
    float x = o->transform().position().x;
    Step(50);
    EXPECT_NEAR(o->transform().position().x, x, 0.01f);  // holds on the slope

    box->SetSharedMaterial(&slick);
    Step(50);
    EXPECT_NEAR(o->transform().position().x, x, 0.01f);  // the resting contact keeps its friction
    box->SetEnabled(false);
    box->SetEnabled(true);
    Step(50);
    EXPECT_GT(o->transform().position().x, x + 0.5f);  // friction sqrt(0 x 1): slides

    Object* other = Box({5, 3.2f});
    Step(50);
    EXPECT_GT(other->transform().position().x, 5.5f);  // the default material slides as well
}

}  // namespace
}  // namespace skarvel::test
