// Suite physics: what our layer adds to the solver's own step for the same scene, and how many
// fixed steps per second a driving car costs.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/SpringJoint2D.h"

namespace skarvel {
namespace {

using Clock = std::chrono::steady_clock;

// 150 boxes and 150 balls of 1 kg dropped into an 80 m pen of edges, ten pairs hinged together.
constexpr int kBodies = 300, kColumns = 30, kSteps = 400;
// Left wall, floor and right wall, each a separate two-point edge; both scenes are built from this
// list.
const std::vector<std::vector<Vector2>> kPen = {{{-40, 60}, {-40, 0}}, {{-40, 0}, {40, 0}}, {{40, 0}, {40, 60}}};

// Fills rows from the left, 30 to a row: body 31 is in column 1 of row 1, at (-32.6, 4.2). The
// last of the 300 sits at (34.6, 21.8), still inside the pen.
Vector2 Slot(int i) { return {-35.0f + float(i % kColumns) * 2.4f, 2.0f + float(i / kColumns) * 2.2f}; }
// Column 0 has a neighbour in its own row, so i + 1 stays in range; ten rows give the ten pairs.
bool Hinged(int i) { return i % kColumns == 0; }  // with its right-hand neighbour

// The scene as the solver sees it when our layer builds it: each edge is a chain each way.
struct RawScene {
    b2World world{b2Vec2(0, -9.81f)};
    RawScene() {
        // Forces have to last through all substeps of a step, so Run clears them itself after the
        // last one.
        world.SetAutoClearForces(false);
        b2BodyDef gd;
        b2Body* ground = world.CreateBody(&gd);
        for (auto& edge : kPen) {
            std::vector<b2Vec2> v;
            for (auto& p : edge) v.push_back({p.x, p.y});
            for (int side = 0; side < 2; ++side) {
                // A Box2D chain collides on one side only, set by its winding, so the second pass
                // reverses the points to cover the other side.
                if (side) std::reverse(v.begin(), v.end());
                b2ChainShape chain;
                // The neighbour points extend the edge in a straight line: the floor from (-40, 0)
                // to (40, 0) gets (-120, 0) and (120, 0), so its ends do not act as corners.
                chain.CreateChain(v.data(), int32(v.size()), v[0] + (v[0] - v[1]), v[1] + (v[1] - v[0]));
                ground->CreateFixture(&chain, 0);
            }
        }
        std::vector<b2Body*> bodies;
        for (int i = 0; i < kBodies; ++i) {
            b2BodyDef d;
            d.type = b2_dynamicBody;
            d.position = {Slot(i).x, Slot(i).y};
            d.angularDamping = 0.05f;
            b2Body* b = world.CreateBody(&d);
            if (i % 2 == 0) {
                b2PolygonShape box;
                box.SetAsBox(0.5f, 0.5f);
                b->CreateFixture(&box, 1.0f);
            } else {
                b2CircleShape ball;
                ball.m_radius = 0.5f;
                // Mass is density times area, and the area is pi * 0.25 at radius 0.5, so this
                // density gives 1 kg, like the 1 m box at density 1.
                b->CreateFixture(&ball, 1.0f / (b2_pi * 0.25f));
            }
            bodies.push_back(b);
        }
        for (int i = 0; i < kBodies; ++i) {
            if (!Hinged(i)) continue;
            b2RevoluteJointDef j;
            // Half the 2.4 m column spacing, midway between the two: bodies at -35 and -32.6 are
            // pinned at -33.8.
            j.Initialize(bodies[size_t(i)], bodies[size_t(i) + 1], {Slot(i).x + 1.2f, Slot(i).y});
            world.CreateJoint(&j);
        }
    }
    void Run() {
        for (int s = 0; s < kSteps; ++s) {
            // Each step of 0.02 s is split evenly over the layer's own substep count, so a change
            // to that constant reaches both sides of the comparison.
            for (int k = 0; k < Physics2D::DefaultSubSteps; ++k)
                world.Step(0.02f / Physics2D::DefaultSubSteps, 8, 3);
            world.ClearForces();
        }
    }
};

// Builds the same bodies in the same order through the engine's components. Sizes and masses are
// left at the components' defaults here, so the numbers in RawScene have to agree with those for
// the ratio to mean anything.
void BuildLayerScene() {
    Engine::Reset();
    Object* pen = Object::Create("pen");
    for (auto& edge : kPen) pen->AddComponent<EdgeCollider2D>()->SetPoints(edge);
    std::vector<Rigidbody2D*> bodies;
    for (int i = 0; i < kBodies; ++i) {
        Object* o = Object::Create(i % 2 == 0 ? "box" : "ball");
        o->transform().SetPosition({Slot(i).x, Slot(i).y, 0});
        if (i % 2 == 0) {
            o->AddComponent<BoxCollider2D>();
        } else {
            o->AddComponent<CircleCollider2D>();
        }
        bodies.push_back(o->AddComponent<Rigidbody2D>());
    }
    for (int i = 0; i < kBodies; ++i) {
        if (!Hinged(i)) continue;
        auto* h = bodies[size_t(i)]->object()->AddComponent<HingeJoint2D>();
        // Given relative to the left body, this is the same midpoint the raw scene passes in world
        // coordinates.
        h->SetAnchor({1.2f, 0});
        h->SetConnectedBody(bodies[size_t(i) + 1]);
    }
}

template <class F> double Seconds(F&& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Chassis, two swing-arm axles on springs, two wheels on motor hinges; terrain of `points` vertices.
void BuildCar(int points) {
    Engine::Reset();
    Object* terrain = Object::Create("terrain");
    terrain->layer = 10;
    std::vector<Vector2> hills;
    // One vertex per metre from x = -10, so 3000 points end at 2989; the car starts around x = 0
    // with ground behind it. A hill repeats about every 25 m.
    for (int i = -10; i < points - 10; ++i) hills.push_back({float(i), 0.6f * std::sin(float(i) * 0.25f)});
    terrain->AddComponent<EdgeCollider2D>()->SetPoints(hills);
    auto box = [](Vector2 at, Vector2 size, float mass) {
        Object* o = Object::Create("part");
        o->layer = 8;
        o->transform().SetPosition({at.x, at.y, 0});
        o->AddComponent<BoxCollider2D>()->SetSize(size);
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->SetMass(mass);
        return rb;
    };
    Rigidbody2D* chassis = box({0, 2.5f}, {3, 0.6f}, 4);
    for (float x : {-1.2f, 1.2f}) {
        Rigidbody2D* axle = box({x, 1.8f}, {0.2f, 0.2f}, 0.3f);
        auto* arm = axle->object()->AddComponent<HingeJoint2D>();
        arm->SetConnectedBody(chassis);
        // The arm's pivot lies 0.6 m inward of each axle: -1.2 + 0.6 = -0.6 on one side, 1.2 - 0.6
        // = 0.6 on the other.
        arm->SetAnchor({x < 0 ? 0.6f : -0.6f, 0});
        auto* spring = chassis->object()->AddComponent<SpringJoint2D>();
        spring->SetConnectedBody(axle);
        // Attached to the chassis straight above the axle, 0.7 m higher at the start.
        spring->SetAnchor({x, 0});
        spring->SetFrequency(8);
        spring->SetDampingRatio(1);
        Object* wheel = Object::Create("wheel");
        wheel->layer = 8;
        wheel->transform().SetPosition({x, 1.8f, 0});
        wheel->AddComponent<CircleCollider2D>()->SetRadius(0.45f);
        auto* wb = wheel->AddComponent<Rigidbody2D>();
        auto* motor = axle->object()->AddComponent<HingeJoint2D>();
        motor->SetConnectedBody(wb);
        motor->SetMotor({-1500, 150});
    }
    // The car's parts overlap by design: a wheel reaches up to 2.25 while the chassis begins at
    // 2.2. Ignoring layer 8 against itself stops them pushing each other apart, and the terrain on
    // layer 10 still carries them.
    Physics2D::IgnoreLayerCollision(8, 8);
}

void BM_LayerStep300(benchmark::State& state) {
    BuildLayerScene();
    // One simulated second passes before the timed loop, so start-up work stays out of the
    // measurement.
    Engine::RunFrames(50, 0.02);
    for (auto _ : state) Engine::Frame(0.02);
}
BENCHMARK(BM_LayerStep300);

void BM_CarStep(benchmark::State& state) {
    BuildCar(3000);
    Engine::RunFrames(50, 0.02);
    for (auto _ : state) Engine::Frame(0.02);
}
BENCHMARK(BM_CarStep);

void Figures() {
    // Alternate the two so both see the same machine; keep the best of each.
    double raw = 1e30, layer = 1e30;
    for (int rep = 0; rep < 7; ++rep) {
        {
            // Both scenes are rebuilt for each repetition, outside the timed call, so each run
            // covers the same 400 steps from the same start.
            RawScene scene;
            raw = std::min(raw, Seconds([&] { scene.Run(); }));
        }
        BuildLayerScene();
        layer = std::min(layer, Seconds([&] { Engine::RunFrames(kSteps, 0.02); }));
    }
    // Seconds for the whole run become microseconds per step: 0.02 s over 400 steps is 50 us.
    std::printf("figure physics.raw_step_us %.1f us\n", raw / kSteps * 1e6);
    std::printf("figure physics.layer_step_us %.1f us\n", layer / kSteps * 1e6);
    // 1.2 would mean that the layer's step takes 20 % longer than the bare solver's.
    std::printf("figure physics.overhead_ratio %.3f x\n", layer / raw);

    // 3000 steps of 0.02 s are one minute of driving.
    const int steps = 3000;
    double car = 1e30;
    for (int rep = 0; rep < 3; ++rep) {
        BuildCar(3000);
        car = std::min(car, Seconds([&] { Engine::RunFrames(steps, 0.02); }));
    }
    std::printf("figure physics.car_steps_per_s %.0f steps/s\n", steps / car);
    Engine::Reset();
}

}  // namespace
}  // namespace skarvel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The figures use their own timing, so they are printed whatever benchmark filter was given.
    skarvel::Figures();
    return 0;
}
