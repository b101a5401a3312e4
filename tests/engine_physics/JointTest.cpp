/*
 * Puts hinge and spring joints under load and compares speeds, angles, periods and breaking with
 * values worked out by hand. A joint with no connected body holds its object to a point of the
 * world; the others tie two bodies together. Several tests switch gravity off so that the joint
 * alone decides the motion. MeasuredPeriod turns sampled positions into an oscillation period, and
 * BuildCar combines motor hinges, swing arms and springs for the driving test at the end.
 */
#include <cmath>

#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/SpringJoint2D.h"
#include "tests/engine_physics/PhysicsFixture.h"

namespace skarvel::test {
namespace {

struct JointTest : PhysicsTest {};

TEST_F(JointTest, HingeMotorReachesItsSpeedEvenBeyondTheSolversPerStepCap) {
    Physics2D::SetGravity({0, 0});
    // At 0.02 s a step these speeds turn the wheel by 10, 50 and 100 degrees per step.
    for (float speed : {500.0f, 2500.0f, 5000.0f}) {
        Engine::Reset();
        // Set again after the reset, so that each run has no gravity whatever the reset does to
        // it.
        Physics2D::SetGravity({0, 0});
        Object* wheel = Ball({0, 0}, 0.25f);
        auto* hinge = wheel->AddComponent<HingeJoint2D>();  // to the world point under its centre
        // There is no SetUseMotor call: the test counts on SetMotor alone to switch the motor on.
        hinge->SetMotor({speed, 1000});
        Step(25);
        // The world side is fixed: the wheel turns the other way round.
        EXPECT_NEAR(Body(wheel)->angularVelocity(), -speed, speed * 0.01f) << speed;
        EXPECT_NEAR(hinge->jointSpeed(), speed, speed * 0.01f);
        EXPECT_NEAR(wheel->transform().position().x, 0, 1e-3);
    }
}

TEST_F(JointTest, HingeMotorStallsWithTooLittleTorque) {
    struct Case {
        float torque;
        bool lifts;
    };
    for (Case c : {Case{1, false}, Case{100, true}}) {
        Engine::Reset();
        // A 2 m bar of 1 kg held at its left end: lifting it takes m g L / 2 = 9.8 N m.
        Object* bar = Box({1, 0}, {2, 0.2f});
        // The bar is 2 m long and centred on x = 1, so local (-1, 0) is its left end, at the world
        // origin.
        auto* hinge = bar->AddComponent<HingeJoint2D>();
        hinge->SetAnchor({-1, 0});
        hinge->SetMotor({-45, c.torque});  // the bar turns counter-clockwise at 45 degrees per second
        Step(50);
        if (c.lifts) {
            EXPECT_NEAR(Body(bar)->angularVelocity(), 45, 1) << c.torque;
            // 50 steps are one second, so 45 degrees per second ends at 45 degrees.
            EXPECT_NEAR(Body(bar)->rotation(), 45, 3);
        } else {
            EXPECT_LT(Body(bar)->rotation(), -30) << c.torque;  // it sagged instead
        }
        // Lifted or sagging, the held end must not leave the origin.
        Vector2 pivot = Body(bar)->GetRelativePoint({-1, 0});
        EXPECT_NEAR(glm::length(pivot), 0, 0.01f);
    }
}

TEST_F(JointTest, HingeBetweenBodiesKeepsTheAnchorsTogetherAndLimitsTheAngle) {
    Physics2D::SetGravity({0, 0});
    // Kinematic, so the joint cannot push the base away and the arm does all the turning.
    Object* base = Box({0, 0}, {1, 1}, RigidbodyType2D::Kinematic);
    Object* arm = Box({1.5f, 0}, {2, 0.2f});
    auto* hinge = base->AddComponent<HingeJoint2D>();
    hinge->SetConnectedBody(Body(arm));
    hinge->SetAnchor({0.5f, 0});
    EXPECT_TRUE(hinge->autoConfigureConnectedAnchor());
    // The anchor is at world x = 0.5 and the arm is centred on 1.5, which gives -1 in the arm's
    // own space.
    EXPECT_NEAR(hinge->connectedAnchor().x, -1, 1e-4);  // placed where the anchor is
    hinge->SetLimits({-10, 20});
    hinge->SetUseLimits(true);
    // Unhindered, the motor would turn the arm 200 degrees in the 50 steps, so the limit is what
    // stops it at 20.
    hinge->SetMotor({200, 50});
    Step(50);
    EXPECT_NEAR(hinge->jointAngle(), 20, 1.0);
    hinge->SetMotor({-200, 50});
    Step(50);
    EXPECT_NEAR(hinge->jointAngle(), -10, 1.0);
    hinge->SetUseMotor(false);
    Vector2 a = Body(base)->GetRelativePoint({0.5f, 0}), b = Body(arm)->GetRelativePoint({-1, 0});
    EXPECT_NEAR(glm::distance(a, b), 0, 0.01f);
}

// Zero crossings of x - rest, from one sample per fixed step.
float MeasuredPeriod(Rigidbody2D* rb, float rest, int steps) {
    // Times in seconds. Just x is looked at, so the body has to swing along the x axis.
    std::vector<float> crossings;
    float prev = rb->position().x - rest;
    for (int i = 1; i <= steps; ++i) {
        Engine::Frame(0.02);
        float d = rb->position().x - rest;
        // Places the crossing between two samples by a straight line. With prev = -0.1 and d = 0.3
        // it falls at i - 0.75, a quarter of the way into the step. The signs differ here, so d -
        // prev is not zero.
        if ((prev < 0) != (d < 0)) crossings.push_back(0.02f * (float(i) - d / (d - prev)));
        prev = d;
    }
    // Too few crossings for one full period; the 0 then fails the caller's comparison.
    if (crossings.size() < 3) return 0;
    // Neighbouring crossings are half a period apart. Five crossings spread over 1 s give 2 * 1 /
    // 4 = 0.5 s.
    return 2 * (crossings.back() - crossings.front()) / float(crossings.size() - 1);
}

TEST_F(JointTest, SpringOscillatesAtItsFrequencyWhateverTheMass) {
    struct Case {
        float hz, mass;
    };
    for (Case c : {Case{2, 1}, Case{2, 5}, Case{1, 0.2f}}) {
        Engine::Reset();
        Physics2D::SetGravity({0, 0});
        Object* o = Ball({2, 0}, 0.1f);
        Body(o)->SetMass(c.mass);
        auto* spring = o->AddComponent<SpringJoint2D>();
        spring->SetConnectedAnchor({0, 0});
        // The ball starts at x = 2, so it is let go with the spring stretched by 1 m and swings
        // about x = 1, the rest value passed below.
        spring->SetDistance(1);
        spring->SetFrequency(c.hz);
        float period = MeasuredPeriod(Body(o), 1, 200);
        // The tolerance is 3 percent of the period: 0.015 s at 2 Hz.
        EXPECT_NEAR(period, 1 / c.hz, 0.03f / c.hz) << c.hz << " Hz, " << c.mass << " kg";
    }
}

TEST_F(JointTest, SpringAutoConfiguresDistanceDampsAndGoesRigidAtZeroFrequency) {
    Physics2D::SetGravity({0, 0});
    Object* anchor = Box({0, 0}, {0.2f, 0.2f}, RigidbodyType2D::Static, nullptr);
    // Box gives a static object without a parent no body, and SetConnectedBody below needs one.
    anchor->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Static);
    Object* o = Ball({3, 0}, 0.1f);
    auto* spring = o->AddComponent<SpringJoint2D>();
    spring->SetConnectedBody(Body(anchor));
    EXPECT_NEAR(spring->connectedAnchor().x, 3, 1e-4);  // where the anchor is: no length yet
    spring->SetConnectedAnchor({0, 0});
    // Moving the connected anchor 3 m away updates the distance, since none has been set by hand
    // yet.
    EXPECT_NEAR(spring->distance(), 3, 1e-4);
    spring->SetDistance(2);
    spring->SetFrequency(3);
    spring->SetDampingRatio(1);
    Step(100);
    EXPECT_NEAR(o->transform().position().x, 2, 0.01f);
    EXPECT_NEAR(Body(o)->velocity().x, 0, 0.01f);

    spring->SetFrequency(0);
    // Straight along the rod: a free ball would move 0.5 m outwards in the 5 steps.
    Body(o)->SetVelocity({5, 0});
    Step(5);
    EXPECT_NEAR(glm::length(Body(o)->position()), 2, 0.02f);  // a rod: no stretch
}

TEST_F(JointTest, BreakForceSendsOneNoticeAndRemovesTheJoint) {
    Object* lamp = Box({0, -1}, {0.2f, 0.2f});
    auto* hits = lamp->AddComponent<Hits>();
    auto* spring = lamp->AddComponent<SpringJoint2D>();
    spring->SetConnectedAnchor({0, 0});
    spring->SetFrequency(0);
    spring->SetBreakForce(50);
    Step(20);
    EXPECT_EQ(hits->Count("break"), 0);  // 1 kg hanging: about 10 N
    // Now about 98 N hang on the joint, well over the limit of 50.
    Body(lamp)->SetMass(10);
    Step(20);
    EXPECT_EQ(hits->Count("break"), 1);
    EXPECT_EQ(lamp->GetComponent<SpringJoint2D>(), nullptr);
    Step(20);
    // Still one: the notice is not repeated once the joint is gone.
    EXPECT_EQ(hits->Count("break"), 1);
    EXPECT_LT(lamp->transform().position().y, -2);  // falling free
}

TEST_F(JointTest, JointsFollowTheirBodiesOutOfAndBackIntoTheSimulation) {
    Physics2D::SetGravity({0, 0});
    Object* a = Box({0, 0});
    Object* b = Box({2, 0});
    auto* hinge = a->AddComponent<HingeJoint2D>();
    hinge->SetConnectedBody(Body(b));
    EXPECT_TRUE(hinge->inSimulation());
    // Switching off the connected body is enough to take the joint out, and it shows without a
    // step.
    b->SetActive(false);
    EXPECT_FALSE(hinge->inSimulation());
    b->SetActive(true);
    Step(1);
    EXPECT_TRUE(hinge->inSimulation());
    hinge->SetEnabled(false);
    EXPECT_FALSE(hinge->inSimulation());
    Body(b)->SetVelocity({3, 0});
    Step(10);
    EXPECT_NEAR(a->transform().position().x, 0, 1e-4);  // no longer pulled
    // A joint added before its body waits for it.
    Object* c = Object::Create("late");
    // The joint enters the simulation as soon as the body is added below, again without a step.
    auto* late = c->AddComponent<HingeJoint2D>();
    EXPECT_FALSE(late->inSimulation());
    c->AddComponent<Rigidbody2D>();
    EXPECT_TRUE(late->inSimulation());
}

// A chassis, two axles on swing arms held up by springs, and a wheel on each axle's motor hinge.
struct Car {
    Object* chassis;
    Object* wheels[2];
    HingeJoint2D* motors[2];
};

// Each body is placed before a joint connects it, because the connected anchors are left to
// auto-configuration, which takes them from the current poses.
Car BuildCar(Vector2 at) {
    Car car{};
    car.chassis = PhysicsTest::Box(at, {3, 0.6f});
    PhysicsTest::Body(car.chassis)->SetMass(4);
    for (int i = 0; i < 2; ++i) {
        float x = i == 0 ? -1.2f : 1.2f;
        Object* axle = PhysicsTest::Box(at + Vector2{x, -0.7f}, {0.2f, 0.2f});
        axle->name = i == 0 ? "axel_rear" : "axel_front";
        PhysicsTest::Body(axle)->SetMass(0.3f);
        axle->layer = 8;
        auto* arm = axle->AddComponent<HingeJoint2D>();
        arm->SetConnectedBody(PhysicsTest::Body(car.chassis));
        // The swing arm's pivot lies 0.6 m inwards from the axle, at x = -0.6 for the rear and 0.6
        // for the front.
        arm->SetAnchor({i == 0 ? 0.6f : -0.6f, 0});
        auto* spring = car.chassis->AddComponent<SpringJoint2D>();
        spring->SetConnectedBody(PhysicsTest::Body(axle));
        spring->SetAnchor({x, 0});
        spring->SetFrequency(8);
        spring->SetDampingRatio(1);
        Object* wheel = PhysicsTest::Ball(at + Vector2{x, -0.7f}, 0.45f);
        wheel->layer = 8;
        PhysicsMaterial2D* grip = nullptr;
        (void)grip;
        // A second hinge on the same axle. Its anchor is not set, and axle and wheel share one
        // centre.
        auto* motor = axle->AddComponent<HingeJoint2D>();
        motor->SetConnectedBody(PhysicsTest::Body(wheel));
        motor->SetMotor({-1500, 150});
        car.wheels[i] = wheel;
        car.motors[i] = motor;
    }
    car.chassis->layer = 8;
    // The wheels reach 0.05 m into the chassis, so parts of the car must not collide with one
    // another. This changes the layer table for everything on layer 8, not just this car.
    Physics2D::IgnoreLayerCollision(8, 8);
    return car;
}

TEST_F(JointTest, MinimalCarDrivesForwardOverEdgeTerrain) {
    Object* terrain = Object::Create("terrain");
    terrain->layer = 10;
    std::vector<Vector2> hills;
    // Hills 0.6 m high and about 25 m apart, long enough that the car cannot reach the end at x =
    // 200 in this test.
    for (int i = -10; i <= 200; ++i) hills.push_back({float(i), 0.6f * std::sin(float(i) * 0.25f)});
    terrain->AddComponent<EdgeCollider2D>()->SetPoints(hills);
    Car car = BuildCar({0, 2.5f});
    Step(100);  // settles on its springs; the motors hold the wheels at first
    float x0 = car.chassis->transform().position().x;
    Step(250);  // five seconds at -1500 degrees per second
    float x1 = car.chassis->transform().position().x;
    EXPECT_GT(x1 - x0, 30);  // 0.45 m wheels at 26 rad/s: up to 12 m/s
    // DeltaAngle makes the tilt signed, so 350 degrees counts as -10 and not as a rolled car.
    EXPECT_LT(std::fabs(Mathf::DeltaAngle(0, car.chassis->transform().eulerAngles().z)), 60);
    EXPECT_TRUE(car.wheels[0]->GetComponent<CircleCollider2D>()->IsTouchingLayers(1 << 10) ||
                car.wheels[1]->GetComponent<CircleCollider2D>()->IsTouchingLayers(1 << 10));
    // Reverse: positive speeds brake it and back it up.
    for (auto* m : car.motors) m->SetMotor({1500, 150});
    Step(300);
    EXPECT_LT(PhysicsTest::Body(car.chassis)->velocity().x, -1);
}

}  // namespace
}  // namespace skarvel::test
