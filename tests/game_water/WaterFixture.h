#pragma once
// Scenes built in code around the water, dock and hovercraft components, and the built lake rides.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/water/WaterScript.h"

namespace skarvel::watertest {

class WaterFixture : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }

    static void Step(float seconds) {
        const int frames = int(std::lround(seconds / 0.02f));
        for (int i = 0; i < frames; ++i) Engine::Frame(0.02);
    }
    // A static box whose top is at `top`, as the ground.
    static Object* Floor(float top, float xMin = -30, float xMax = 30, int layer = 10) {
        Object* o = Object::Create("floor");
        o->layer = layer;
        o->transform().SetPosition({(xMin + xMax) / 2, top - 1, 0});
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->SetBodyType(RigidbodyType2D::Static);
        o->AddComponent<BoxCollider2D>()->SetSize({xMax - xMin, 2});
        return o;
    }
    // An object whose components wake when it is switched on, after their fields are set.
    static Object* Inactive(const std::string& name) {
        Object* o = Object::Create(name);
        o->SetActive(false);
        return o;
    }
    // A pool over x0..x1 with its surface at `surface` and its floor at `bottom`.
    static WaterScript* Pool(float x0, float x1, float surface, float bottom, float force = 0.15f, float drag = 0.75f,
                             Object* splash = nullptr) {
        Object* o = Inactive("pool");
        o->transform().SetPosition({x0, 0, 0});
        auto* box = o->AddComponent<BoxCollider2D>();
        box->SetSize({x1 - x0, surface - bottom});
        box->SetOffset({(x1 - x0) / 2, (surface + bottom) / 2});
        auto* w = o->AddComponent<WaterScript>();
        w->rect = {0, bottom, x1 - x0, surface - bottom};
        w->forceMagnitude = force;
        w->drag = drag;
        w->waterSplashFX = Ref<Object>(splash);
        o->SetActive(true);
        return w;
    }
    // A dynamic box of the given size and mass, its centre at `at`.
    static Rigidbody2D* Box(Vector2 at, Vector2 size, float mass) {
        Object* o = Object::Create("box");
        o->transform().SetPosition({at.x, at.y, 0});
        auto* rb = o->AddComponent<Rigidbody2D>();
        o->AddComponent<BoxCollider2D>()->SetSize(size);
        rb->SetMass(mass);
        return rb;
    }
};

}  // namespace skarvel::watertest
