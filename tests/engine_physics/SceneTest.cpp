/*
 * Simulates bodies in separate physics scenes beside the main one and checks what crosses between
 * them. A separate scene mirrors the solid ground of the main scene, picked by layer mask, so its
 * bodies can stand on it while the main simulation takes no notice of them. Objects get into such
 * a scene by being built while a PhysicsScene2D::Scope is alive. Pile runs the same tumble with
 * and without such company for an exact comparison; the other tests look at mirroring, callbacks,
 * queries and the scene's lifetime.
 */
#include <cstring>

#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/PhysicsScene2D.h"
#include "tests/engine_physics/PhysicsFixture.h"

namespace skarvel::test {
namespace {

// The layer that separate scenes mirror; kApart is the layer of the bodies inside them.
constexpr int kGround = 10;
constexpr int kApart = 13;

struct SceneTest : PhysicsTest {
    static PhysicsScene2D Separate() { return PhysicsScene2D::CreateSeparate(1 << kGround); }
    // Ground on the mirrored layer from the start.
    static Object* Floor() {
        Object* o = Object::Create("ground");
        o->layer = kGround;
        o->AddComponent<EdgeCollider2D>()->SetPoints({{-50, 0}, {50, 0}});
        return o;
    }
    // A ball dropped in `scene` from (x, 3).
    static Object* BallIn(PhysicsScene2D scene, float x) {
        // Parts created while `into` lives go to `scene`; its end at the closing brace puts
        // creation back to where it was.
        PhysicsScene2D::Scope into(scene);
        Object* o = Ball({x, 3});
        o->layer = kApart;
        return o;
    }
};

// Every number the solver keeps about a body, compared bit for bit.
struct BodyState {
    float v[6];
    // Stricter than comparing floats: 0 and -0 count as different. Six floats leave no padding
    // that could spoil the comparison.
    bool operator==(const BodyState& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
BodyState StateOf(const Rigidbody2D* rb) {
    return {{rb->position().x, rb->position().y, rb->rotation(), rb->velocity().x, rb->velocity().y,
             rb->angularVelocity()}};
}

// A pile of boxes and balls tumbling down a slope onto a step. `company` adds bodies in a
// separate scene on the same spot (a jointed pair at the start, one more part-way) on a layer
// the pile's layer ignores.
std::vector<BodyState> Pile(bool company) {
    Engine::Reset();
    Object* slope = Object::Create("slope");
    slope->layer = kGround;
    slope->AddComponent<EdgeCollider2D>()->SetPoints({{-20, 8}, {-5, 0}, {5, 0}, {5, 1}, {20, 1}});
    auto add = [](const char* name, int layer, Vector2 at, bool round) {
        Object* o = Object::Create(name);
        o->layer = layer;
        o->transform().SetPosition({at.x, at.y, 0});
        if (round) {
            o->AddComponent<CircleCollider2D>()->SetRadius(0.4f);
        } else {
            o->AddComponent<BoxCollider2D>()->SetSize({0.8f, 0.6f});
        }
        return o->AddComponent<Rigidbody2D>();
    };
    std::vector<Rigidbody2D*> pile;
    // Four rows of six, each third body round. Body 7 starts at (-14.1, 10.1).
    for (int i = 0; i < 24; ++i)
        pile.push_back(add("pile", 8, {-15.0f + 0.9f * float(i % 6), 9.0f + 1.1f * float(i / 6)}, i % 3 == 0));
    PhysicsScene2D scene;
    if (company) {
        // The table works on layers, not scenes. Layer 13 keeps colliding with the ground and with
        // itself and ignores the rest, the pile's layer 8 among them.
        for (int layer = 0; layer < 32; ++layer)
            if (layer != kGround && layer != kApart) Physics2D::IgnoreLayerCollision(kApart, layer);
        scene = PhysicsScene2D::CreateSeparate(1 << kGround);
        PhysicsScene2D::Scope into(scene);
        Rigidbody2D* last = nullptr;
        for (int i = 0; i < 12; ++i) {
            Rigidbody2D* rb = add("apart", kApart, {-14.6f + 0.9f * float(i % 6), 9.3f + 2.2f * float(i / 6)}, i % 2 == 0);
            // Odd bodies are hinged to the one before: 0-1, 2-3 and so on. The second row starts
            // at the even number 6, so no hinge spans two rows.
            if (last && i % 2 == 1) {
                auto* hinge = rb->object()->AddComponent<HingeJoint2D>();
                hinge->SetConnectedBody(last);
            }
            last = rb;
        }
    }
    // Both runs make the same two calls, 40 and 160 steps, so the company is the one difference
    // between them.
    PhysicsTest::Step(40);
    if (company) {
        PhysicsScene2D::Scope into(scene);
        add("late", kApart, {-10, 6}, false);
    }
    PhysicsTest::Step(160);
    std::vector<BodyState> out;
    // Values are copied out because the next Pile call resets the engine, after which these body
    // pointers must not be used.
    for (Rigidbody2D* rb : pile) out.push_back(StateOf(rb));
    return out;
}

TEST_F(SceneTest, BodiesInASeparateSceneLeaveTheMainSimulationBitForBitAsItWas) {
    std::vector<BodyState> alone = Pile(false);
    std::vector<BodyState> beside = Pile(true);
    ASSERT_EQ(alone.size(), beside.size());
    // Bodies are created in the same order in both runs, so equal indices mean the same body.
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_TRUE(alone[i] == beside[i]) << "body " << i;
}

TEST_F(SceneTest, WhatStandsInASeparateScene) {
    struct Case {
        const char* what;
        int layer;
        bool trigger;
        int body;  // -1 none, else a RigidbodyType2D
        bool holds;
    };
    const Case cases[] = {
        {"world collider on a mirrored layer", kGround, false, -1, true},
        {"static body on a mirrored layer", kGround, false, int(RigidbodyType2D::Static), true},
        {"another layer", 11, false, -1, false},
        {"a trigger", kGround, true, -1, false},
        {"a kinematic body", kGround, false, int(RigidbodyType2D::Kinematic), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Object* g = Ground();
        g->layer = c.layer;
        g->GetComponent<EdgeCollider2D>()->SetIsTrigger(c.trigger);
        if (c.body >= 0) g->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D(c.body));
        // Lets the changed layer, trigger flag and body settle in the main scene before the
        // separate scene is created and picks its colliders.
        Step(1);
        Object* ball = BallIn(Separate(), 0);
        Step(100);
        if (c.holds) {
            EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.03f);
        } else {
            // With nothing to hold it the ball falls almost 20 m in the 2 seconds, so -1 is a wide
            // margin.
            EXPECT_LT(ball->transform().position().y, -1.0f);
        }
    }
}

TEST_F(SceneTest, OnlyTheSeparateSideHearsItsContactsWithTheGround) {
    Object* g = Floor();
    auto* groundHits = g->AddComponent<Hits>();
    Object* ball = BallIn(Separate(), 0);
    auto* ballHits = ball->AddComponent<Hits>();
    // Stands in the main scene, 3 m to the side of the ball, and proves that the ground's Hits
    // does record contacts.
    Object* box = Box({3, 3});
    Step(100);
    ASSERT_EQ(ballHits->Count("enter"), 1);
    EXPECT_EQ(ballHits->log[0].collision.collider, g->GetComponent<EdgeCollider2D>());
    EXPECT_TRUE(ball->GetComponent<Collider2D>()->IsTouchingLayers(1 << kGround));
    // The ground hears the box of its own scene only.
    ASSERT_EQ(groundHits->Count("enter"), 1);
    EXPECT_EQ(groundHits->log[0].collision.collider, box->GetComponent<BoxCollider2D>());
    // Touching is one-sided here: the ball reports the ground's layer, while the ground does not
    // report the ball.
    EXPECT_FALSE(g->GetComponent<Collider2D>()->IsTouching(ball->GetComponent<Collider2D>()));
}

TEST_F(SceneTest, MirrorsFollowTheGround) {
    Object* g = Floor();
    PhysicsScene2D scene = Separate();
    EXPECT_EQ(scene.mirroredColliderCount(), 1u);
    Object* ball = BallIn(scene, 0);
    auto* hits = ball->AddComponent<Hits>();
    Step(100);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.03f);

    g->transform().SetPosition({0, 0.3f, 0});  // the ground moves: the ball is lifted with it
    Step(60);
    // The radius of 0.5 on top of the raised ground at 0.3.
    EXPECT_NEAR(ball->transform().position().y, 0.8f, 0.05f);

    g->GetComponent<EdgeCollider2D>()->SetEnabled(false);  // gone: the ball falls and hears it
    Step(1);
    EXPECT_EQ(scene.mirroredColliderCount(), 0u);
    EXPECT_EQ(hits->Count("exit"), 1);
    g->GetComponent<EdgeCollider2D>()->SetEnabled(true);
    // Counted without a step: enabling the collider brings the mirror back at once, whereas the
    // layer change below is picked up by the next step.
    EXPECT_EQ(scene.mirroredColliderCount(), 1u);
    g->layer = 11;  // off the mirrored layers from the next step
    Step(1);
    EXPECT_EQ(scene.mirroredColliderCount(), 0u);
    Step(60);
    EXPECT_LT(ball->transform().position().y, -1.0f);
}

TEST_F(SceneTest, QueriesLookIntoEveryScene) {
    Object* g = Floor();
    PhysicsScene2D scene = Separate();
    Object* ball = BallIn(scene, 0);
    EXPECT_TRUE(PhysicsScene2D::Of(*ball) == scene);
    EXPECT_TRUE(PhysicsScene2D::Of(*g).isMain());
    Step(100);
    // Cast outside any Scope and still finds the ball. Its top is at y = 1, 4 m below the start of
    // the ray.
    RaycastHit2D down = Physics2D::Raycast({0, 5}, {0, -1});
    ASSERT_TRUE(down);
    EXPECT_EQ(down.collider, ball->GetComponent<Collider2D>());
    EXPECT_NEAR(down.distance, 4.0f, 0.05f);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0.5f}), ball->GetComponent<Collider2D>());
    // The mirrored ground answers as the one collider it is.
    RaycastHit2D past = Physics2D::Raycast({3, 5}, {0, -1}, Physics2D::Infinity, 1 << kGround);
    ASSERT_TRUE(past);
    EXPECT_EQ(past.collider, g->GetComponent<Collider2D>());
    // The floor is a collider without a body, and the mirror must not show one of its own.
    EXPECT_EQ(past.rigidbody, nullptr);
    EXPECT_NEAR(past.distance, 5.0f, 1e-4);
}

TEST_F(SceneTest, PartsAddedLaterFollowTheirRootAndTheSceneGoesWithItsLastObject) {
    Floor();
    PhysicsScene2D scene = Separate();
    Object* root;
    {
        PhysicsScene2D::Scope into(scene);
        root = Object::Create("apart");
        root->AddComponent<BoxCollider2D>();  // enters the scene: the root joins it
    }
    root->transform().SetPosition({0, 5, 0});
    // Made after the Scope has ended; it joins the separate scene through its root.
    Object* child = Object::Create("part", &root->transform());
    child->AddComponent<CircleCollider2D>()->SetRadius(0.5f);
    child->AddComponent<Rigidbody2D>();
    EXPECT_TRUE(PhysicsScene2D::Of(*child) == scene);
    // Just the child's body counts: the root has a collider alone, and the mirrored floor adds
    // none.
    EXPECT_EQ(scene.bodyCount(), 1u);
    Step(100);
    EXPECT_NEAR(child->transform().position().y, 0.5f, 0.03f);  // on the mirrored ground

    Destroy(root);
    Step(2);
    // Holding `scene` does not keep the scene alive, and neither does the mirrored floor.
    EXPECT_FALSE(scene.isValid());
    // A default PhysicsScene2D stands for the main scene, which holds the bodiless floor and so
    // has no bodies.
    EXPECT_EQ(PhysicsScene2D().bodyCount(), 0u);
}

}  // namespace
}  // namespace skarvel::test
