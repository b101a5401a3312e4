/*
 * Gives each physics test a fresh engine and short ways to build bodies, advance time and record
 * callbacks. The builders are static, so free functions can use them as well, and they return
 * plain pointers that the tests never delete. Tests add Hits to an object before stepping and read
 * its log afterwards.
 */
#pragma once
// Scene building helpers for the physics tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace skarvel::test {

// Records every physics callback its object receives.
class Hits : public Component {
public:
    // Trigger entries carry an empty collision, and break entries have no `other` either.
    struct Entry {
        std::string what;
        Collider2D* other;
        // Kept by value, so that contacts can be checked after the callback has returned.
        Collision2D collision;
    };
    // In order of arrival: log[0] is the first callback.
    std::vector<Entry> log;
    void OnCollisionEnter2D(const Collision2D& c) override { log.push_back({"enter", c.collider, c}); }
    void OnCollisionExit2D(const Collision2D& c) override { log.push_back({"exit", c.collider, c}); }
    void OnTriggerEnter2D(Collider2D* o) override { log.push_back({"tenter", o, {}}); }
    void OnTriggerExit2D(Collider2D* o) override { log.push_back({"texit", o, {}}); }
    void OnJointBreak2D(Joint2D*) override { log.push_back({"break", nullptr, {}}); }
    int Count(const std::string& what) const {
        int n = 0;
        // Whole names are compared, so "enter" does not count "tenter".
        for (auto& e : log) n += e.what == what;
        return n;
    }
};

struct PhysicsTest : ::testing::Test {
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }

    // Frames of 0.02 s: Step(50) is one simulated second.
    static void Step(int n = 1) { Engine::RunFrames(n, 0.02); }

    static Object* Box(Vector2 pos, Vector2 size = {1, 1}, RigidbodyType2D type = RigidbodyType2D::Dynamic,
                       Transform* parent = nullptr) {
        Object* o = Object::Create("box", parent);
        o->transform().SetPosition({pos.x, pos.y, 0});
        o->AddComponent<BoxCollider2D>()->SetSize(size);
        // A static box without a parent is a bare collider, and Body() finds nothing on it.
        if (type != RigidbodyType2D::Static || parent) o->AddComponent<Rigidbody2D>()->SetBodyType(type);
        return o;
    }
    static Object* Ball(Vector2 pos, float radius = 0.5f) {
        Object* o = Object::Create("ball");
        o->transform().SetPosition({pos.x, pos.y, 0});
        o->AddComponent<CircleCollider2D>()->SetRadius(radius);
        o->AddComponent<Rigidbody2D>();
        return o;
    }
    // A world edge along y = height from x0 to x1.
    static Object* Ground(float height = 0, float x0 = -50, float x1 = 50) {
        Object* o = Object::Create("ground");
        // The height is in the points; the object itself is not moved.
        o->AddComponent<EdgeCollider2D>()->SetPoints({{x0, height}, {x1, height}});
        return o;
    }
    static Rigidbody2D* Body(Object* o) { return o->GetComponent<Rigidbody2D>(); }
};

}  // namespace skarvel::test
