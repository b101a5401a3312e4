#pragma once
// Scenes built in code around the level objects: a camera that sees a stretch of x, floors,
// boxes standing in for vehicle parts, and counts of what the physics steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"

namespace skarvel::objectstest {

class ObjectsFixture : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }

    static void Step(float seconds) {
        const int frames = std::max(1, int(std::lround(seconds / 0.02f)));
        for (int i = 0; i < frames; ++i) Engine::Frame(0.02);
    }
    // A camera looking at x, 12 units from the plane.
    static Camera* CameraAt(float x, float y = 0) {
        Object* o = Object::Create("Main Camera");
        o->tag = "MainCamera";
        auto* cam = o->AddComponent<Camera>();
        cam->fieldOfView = 40;
        o->transform().SetPosition({x, y, -12});
        return cam;
    }
    static void MoveCamera(Camera* cam, float x, float y = 0) { cam->transform().SetPosition({x, y, -12}); }
    static Object* Floor(float top, float xMin = -30, float xMax = 30) {
        Object* o = Object::Create("floor");
        o->layer = PhysicsLayers::Terrain;
        o->transform().SetPosition({(xMin + xMax) / 2, top - 1, 0});
        o->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Static);
        o->AddComponent<BoxCollider2D>()->SetSize({xMax - xMin, 2});
        return o;
    }
    static Object* Inactive(const std::string& name) {
        Object* o = Object::Create(name);
        o->SetActive(false);
        return o;
    }
    // A dynamic box, on the vehicle's layer unless told otherwise.
    static Rigidbody2D* Box(Vector2 at, Vector2 size, float mass, int layer = PhysicsLayers::Vehicle) {
        Object* o = Object::Create("box");
        o->layer = layer;
        o->transform().SetPosition({at.x, at.y, 0});
        auto* rb = o->AddComponent<Rigidbody2D>();
        o->AddComponent<BoxCollider2D>()->SetSize(size);
        rb->SetUseAutoMass(false);
        rb->SetMass(mass);
        return rb;
    }
    // A small sprite so the object has something a camera can see.
    static void Drawn(Object* o, const char* sprite = "Sprites/barrel") {
        auto* sr = o->AddComponent<SpriteRenderer>();
        sr->sprite = Ref<Sprite>(Resources::Load<Sprite>(sprite));
        sr->sharedMaterials = {Ref<Material>(Resources::Load<Material>("Materials/sprite"))};
    }
    // Bodies the physics world moves in a step: not static, and not asleep.
    static int SteppedBodies() {
        int n = 0;
        for (Rigidbody2D* b : FindObjectsOfType<Rigidbody2D>())
            if (b->bodyType() != RigidbodyType2D::Static && b->inSimulation() && b->IsAwake()) ++n;
        return n;
    }
};

}  // namespace skarvel::objectstest
