/*
 * Runs rigid bodies through the physics step and compares their motion with closed formulas or
 * known resting places. Tests create objects with the fixture's helpers, set up the Rigidbody2D,
 * advance with Step and read the pose from both the body and the object's transform. Fifty steps
 * make one second, so a step is 0.02 s. Many tests turn gravity off first, to leave a single cause
 * for the motion.
 */
#include <cmath>

#include "tests/engine_physics/PhysicsFixture.h"

namespace skarvel::test {
namespace {

struct BodyTest : PhysicsTest {};

TEST_F(BodyTest, FreeFallMatchesClosedForm) {
    Object* o = Box({0, 100});
    Step(50);  // one second
    const float g = 9.81f;
    // Velocity has no integration error under constant acceleration, hence the tighter tolerance
    // than for the position. For that the error is about 9.81 x 0.01 x 1 / 2 = 0.049, just within
    // 0.06.
    EXPECT_NEAR(Body(o)->velocity().y, -g * 1.0f, 1e-3f);
    // Semi-implicit Euler runs ahead of 1/2 g t^2 by g h t / 2 (h = 0.01 per sub-step).
    EXPECT_NEAR(o->transform().position().y, 100.0f - 0.5f * g, 0.06f);
    EXPECT_NEAR(Body(o)->position().y, o->transform().position().y, 1e-5f);
}

TEST_F(BodyTest, DragApproachesTerminalVelocity) {
    struct Case {
        float drag, seconds, expected;
    };
    const float g = 9.81f;
    // With linear drag k the speed is g / k x (1 - e^(-k t)): about 6.2 for drag 1 and 4.24 for
    // drag 2 after one second. After six seconds at drag 4 the exponential is gone and g / 4 =
    // 2.45 remains.
    for (Case c : {Case{1.0f, 1.0f, -g * (1 - std::exp(-1.0f))}, Case{2.0f, 1.0f, -g / 2 * (1 - std::exp(-2.0f))},
                   Case{4.0f, 6.0f, -g / 4}}) {
        // Each case gets a fresh world, so the earlier boxes are not simulated along with it.
        Engine::Reset();
        Object* o = Box({0, 1000});
        Body(o)->SetDrag(c.drag);
        Step(int(c.seconds * 50));
        EXPECT_NEAR(Body(o)->velocity().y, c.expected, std::fabs(c.expected) * 0.01f) << "drag " << c.drag;
    }
}

TEST_F(BodyTest, GravityScaleAndWorldGravity) {
    Object* a = Box({0, 0});
    Object* b = Box({5, 0});
    Body(b)->SetGravityScale(0);
    Physics2D::SetGravity({2, 0});
    Step(50);
    // An acceleration of 2 for one second. Mass plays no part, and b with a scale of 0 stays at
    // rest.
    EXPECT_NEAR(Body(a)->velocity().x, 2, 1e-3);
    EXPECT_NEAR(Body(a)->velocity().y, 0, 1e-5);
    EXPECT_EQ(Body(b)->velocity(), Vector2(0, 0));
    Engine::Reset();
    EXPECT_EQ(Physics2D::gravity(), Vector2(0, -9.81f));  // a reset restores the settings
}

TEST_F(BodyTest, PoseIsWrittenBackAndMovingTheObjectTeleports) {
    Physics2D::SetGravity({0, 0});
    Object* o = Box({0, 0});
    o->transform().SetPosition({0, 0, 3});
    Body(o)->SetVelocity({1, 0});
    // Without this, drag would slow the spin and the box would fall short of 90 degrees after one
    // second.
    Body(o)->SetAngularDrag(0);
    Body(o)->SetAngularVelocity(90);
    Step(50);
    Vector3 p = o->transform().position();
    EXPECT_NEAR(p.x, 1, 1e-3);
    EXPECT_EQ(p.z, 3);  // depth is the object's own
    EXPECT_NEAR(o->transform().eulerAngles().z, 90, 0.01);
    EXPECT_NEAR(Body(o)->rotation(), 90, 0.01);

    o->transform().SetPosition({10, 5, 3});
    o->transform().SetEulerAngles({0, 0, 0});
    Step(1);
    // The step starts from the new x of 10 and adds 1 x 0.02.
    EXPECT_NEAR(o->transform().position().x, 10.02f, 1e-3);  // moved from the new place
    EXPECT_NEAR(o->transform().position().y, 5, 1e-4);
    EXPECT_NEAR(Body(o)->velocity().x, 1, 1e-4);  // a teleport keeps the velocity

    Body(o)->SetPosition({-3, -3});  // through the body: the object follows at once
    EXPECT_EQ(o->transform().position(), Vector3(-3, -3, 3));
}

TEST_F(BodyTest, NestedBodiesWriteTheirOwnPose) {
    Physics2D::SetGravity({0, 0});
    Object* parent = Box({0, 0});
    Object* child = Box({0, 2}, {1, 1}, RigidbodyType2D::Dynamic, &parent->transform());
    Body(parent)->SetVelocity({1, 0});
    Body(child)->SetVelocity({0, 1});
    Step(50);
    EXPECT_NEAR(parent->transform().position().x, 1, 1e-3);
    Vector3 c = child->transform().position();
    // The child starts at (0, 2) and moves only by its own velocity, to (0, 3). As its transform
    // hangs below the parent's, its local position has to make up for the parent's move of 1.
    EXPECT_NEAR(c.x, 0, 1e-3);  // the parent's motion does not drag it
    EXPECT_NEAR(c.y, 3, 1e-3);
    EXPECT_EQ(Body(child)->attachedColliders().size(), 1u);
    // A collider belongs to the nearest body, so the child's box is not counted for the parent as
    // well.
    EXPECT_EQ(Body(parent)->attachedColliders().size(), 1u);
}

TEST_F(BodyTest, CollidersOfChildObjectsJoinTheBodyAndShapeItsMass) {
    Object* o = Object::Create("body");
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->SetUseAutoMass(true);
    Object* part = Object::Create("part", &o->transform());
    part->transform().SetLocalPosition({2, 0, 0});
    auto* box = part->AddComponent<BoxCollider2D>();
    box->SetSize({2, 1});
    box->SetDensity(3);
    EXPECT_EQ(box->attachedRigidbody(), rb);
    // Area times density: 2 x 1 x 3. The part's offset of 2 becomes the centre of mass.
    EXPECT_NEAR(rb->mass(), 6, 1e-4);
    EXPECT_NEAR(rb->centerOfMass().x, 2, 1e-4);

    rb->SetUseAutoMass(false);
    rb->SetMass(2);
    EXPECT_NEAR(rb->mass(), 2, 1e-6);
    // A mass set by hand replaces the total only; the centre still comes from the shape until
    // SetCenterOfMass overrides it.
    EXPECT_NEAR(rb->centerOfMass().x, 2, 1e-4);
    // Inertia of a 2 x 1 box of mass 2 about its centre.
    EXPECT_NEAR(rb->inertia(), 2 * (4 + 1) / 12.0f, 1e-3);
    rb->SetCenterOfMass({0, -0.5f});
    EXPECT_EQ(rb->centerOfMass(), Vector2(0, -0.5f));

    // The body goes: its colliders fall back to the world.
    DestroyImmediate(rb);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    EXPECT_TRUE(box->inSimulation());
}

TEST_F(BodyTest, DeactivationRemovesAndReactivationRestores) {
    Ground();
    Object* o = Box({0, 5});
    Step(10);
    o->SetActive(false);
    EXPECT_FALSE(Body(o)->inSimulation());
    EXPECT_FALSE(o->GetComponent<BoxCollider2D>()->inSimulation());
    // The ray may still hit the ground, which has no body, so the test is on the rigidbody and not
    // on the hit itself.
    EXPECT_FALSE(Physics2D::Raycast({0, 10}, {0, -1}).rigidbody);
    float y = o->transform().position().y;
    Step(10);
    EXPECT_EQ(o->transform().position().y, y);
    o->SetActive(true);
    EXPECT_TRUE(Body(o)->inSimulation());
    Step(200);
    // The centre of a 1 x 1 box resting on ground at height 0 is at 0.5.
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.03f);  // fell on as before
}

TEST_F(BodyTest, KinematicMoveArrivesInOneStepAndPushesDynamicBodies) {
    Physics2D::SetGravity({0, 0});
    Object* k = Box({0, 0}, {1, 1}, RigidbodyType2D::Kinematic);
    Object* d = Box({2, 0});
    auto* rb = Body(k);
    rb->MovePosition({0.5f, 0});
    rb->MoveRotation(30);
    Step(1);
    EXPECT_NEAR(rb->position().x, 0.5f, 1e-4);
    EXPECT_NEAR(rb->rotation(), 30, 1e-3);
    // A move covers its distance within one step and leaves no velocity behind, so the five
    // further steps change nothing.
    EXPECT_EQ(rb->velocity(), Vector2(0, 0));  // the move does not carry on
    Step(5);
    EXPECT_NEAR(rb->position().x, 0.5f, 1e-4);
    for (int i = 0; i < 20; ++i) {
        // Each target builds on the position reached so far, so the move has to be requested again
        // before every step: 0.5 + 20 x 0.1 = 2.5.
        rb->MovePosition(rb->position() + Vector2{0.1f, 0});
        rb->MoveRotation(0);
        Step(1);
    }
    EXPECT_NEAR(rb->position().x, 2.5f, 1e-3);
    // The box started at 2, which the kinematic box has since passed, so it can only be here by
    // being pushed.
    EXPECT_GT(d->transform().position().x, 2.9f);  // shoved ahead
}

TEST_F(BodyTest, BodyTypeChangesWhileRunning) {
    Ground();
    Object* o = Box({0, 5});
    auto* rb = Body(o);
    rb->SetBodyType(RigidbodyType2D::Static);
    Step(20);
    EXPECT_EQ(o->transform().position().y, 5);
    rb->SetIsKinematic(true);
    rb->SetVelocity({0, -1});
    Step(50);
    // One second at a speed of 1 takes it from 5 to 4; with gravity it would have fallen much
    // further.
    EXPECT_NEAR(o->transform().position().y, 4, 1e-3);  // no gravity, velocity kept
    rb->SetIsKinematic(false);
    rb->SetMass(3);
    Step(150);
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(rb->mass(), 3, 1e-5);
}

TEST_F(BodyTest, ConstraintsFreezeAxesAndCanBeLifted) {
    Physics2D::SetGravity({3, -9.81f});
    Object* ramp = Object::Create("ramp");
    // The ramp falls 1 for every 2 across and passes through the origin, directly below the ball.
    ramp->AddComponent<EdgeCollider2D>()->SetPoints({{-10, 5}, {10, -5}});
    Object* o = Ball({0, 3});
    auto* rb = Body(o);
    rb->SetConstraints(RigidbodyConstraints2D::FreezePositionX);
    Step(100);
    Vector3 p = o->transform().position();
    EXPECT_NEAR(p.x, 0, 2e-3);
    // A ball of radius 0.5 touches the slope at a slant, so its centre is 0.5 / cos(slope) above
    // the line, with cos = 2 / sqrt(5): about 0.559. The sideways gravity of 3 must not shift it
    // while x is frozen.
    EXPECT_NEAR(p.y, 0.25f * std::sqrt(5.0f), 0.02f);  // came down onto the ramp and stayed there
    rb->SetConstraints(RigidbodyConstraints2D::None);
    Step(50);
    EXPECT_GT(o->transform().position().x, 1);  // rolls down once free

    Object* spinner = Box({20, 20});
    // The flags combine with |. Gravity still acts here, so the checks below cover both the fall
    // and the torque.
    Body(spinner)->SetConstraints(RigidbodyConstraints2D::FreezePosition | RigidbodyConstraints2D::FreezeRotation);
    Body(spinner)->AddTorque(50);
    Step(20);
    EXPECT_NEAR(spinner->transform().position().x, 20, 1e-3);
    EXPECT_NEAR(spinner->transform().position().y, 20, 1e-3);
    EXPECT_NEAR(Body(spinner)->rotation(), 0, 1e-3);
}

TEST_F(BodyTest, ForcesAndTorques) {
    Physics2D::SetGravity({0, 0});
    Object* o = Box({0, 0});
    auto* rb = Body(o);  // mass 1, 1 x 1: inertia 1/6
    for (int i = 0; i < 50; ++i) {
        // The force is added again before each step: 2 on a mass of 1 for one second gives a
        // velocity of 2.
        rb->AddForce({2, 0});
        Step(1);
    }
    EXPECT_NEAR(rb->velocity().x, 2, 1e-3);
    rb->SetVelocity({0, 0});
    rb->SetRotation(90);
    rb->AddRelativeForce({1, 0}, ForceMode2D::Impulse);  // along the body's x, now world +y
    // An impulse changes the velocity at once, so no step is needed before reading it.
    EXPECT_NEAR(rb->velocity().y, 1, 1e-4);
    EXPECT_NEAR(rb->velocity().x, 0, 1e-4);
    rb->SetVelocity({0, 0});
    rb->AddTorque(1.0f / 6.0f, ForceMode2D::Impulse);
    // An impulse of 1/6 on an inertia of 1/6 gives 1 radian per second, while angular velocity is
    // reported in degrees: about 57.3.
    EXPECT_NEAR(rb->angularVelocity(), Mathf::Rad2Deg, 0.01);
    rb->SetAngularVelocity(0);
    rb->AddForceAtPosition({0, 1}, rb->position() + Vector2{0.5f, 0}, ForceMode2D::Impulse);
    // Pushing up at a point right of the centre turns the body counter-clockwise, which is the
    // positive direction.
    EXPECT_GT(rb->angularVelocity(), 0);
}

TEST_F(BodyTest, SleepWakeAndSimulated) {
    Ground();
    // Placed at its resting height, so the two seconds that follow go to settling and falling
    // asleep.
    Object* o = Box({0, 0.5f});
    Step(100);
    auto* rb = Body(o);
    EXPECT_TRUE(rb->IsSleeping());
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());

    Object* f = Box({5, 10});
    Body(f)->SetSimulated(false);
    Step(20);
    EXPECT_EQ(f->transform().position().y, 10);
    // A body that is not simulated neither falls nor shows up in queries, although its object is
    // still active.
    EXPECT_FALSE(Physics2D::OverlapPoint({5, 10}));
    Body(f)->SetSimulated(true);
    Step(20);
    EXPECT_LT(f->transform().position().y, 10);
}

TEST_F(BodyTest, BadInputIsRefusedWithAnError) {
    Object* o = Box({0, 0});
    Log::Capture log;
    Body(o)->SetVelocity({NAN, 0});
    Body(o)->SetPosition({INFINITY, 0});
    Body(o)->SetMass(NAN);
    Step(1);
    // One error for each refused call. The old values stay in place, so the mass is still 1 and
    // the step works with finite numbers.
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
    EXPECT_TRUE(std::isfinite(o->transform().position().x));
    EXPECT_EQ(Body(o)->mass(), 1);
}

}  // namespace
}  // namespace skarvel::test
