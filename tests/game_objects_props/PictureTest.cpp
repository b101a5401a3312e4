// Pictures of an oil pool, a rope bridge and a farm scene as the level camera sees them, drawn
// headless with the built content and compared with stored ones. SKARVEL_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/content/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "game/objects/BridgeScript.h"
#include "game/objects/OilScript.h"
#include "game/ride/TerrainScript.h"
#include "tests/game_objects_surfaces/ObjectsFixture.h"
#include "tests/testkit/GoldenPictures.h"

namespace skarvel {
namespace {

class ObjectPictures : public objectstest::ObjectsFixture {
protected:
    static void SetUpTestSuite() { testkit::HeadlessDevice::Open(); }
    static void TearDownTestSuite() { testkit::HeadlessDevice::Close(); }
    void SetUp() override {
        if (!device_) GTEST_SKIP() << "no headless GL: " << testkit::HeadlessDevice::reason;
        if (Resources::FindFile("Art/oil.png").empty()) GTEST_SKIP() << "the pictures are not built";
        Engine::Reset();
        Engine::SetPicturesDrawn(true);
        Screen::SetSize(320, 180);
        Object* camObj = Object::Create("Main Camera");
        camObj->tag = "MainCamera";
        auto* cam = camObj->AddComponent<Camera>();
        cam->fieldOfView = 40;
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color(0.75f, 0.88f, 0.96f, 1);
        camObj->transform().SetPosition({0, 1.5f, -9});
        camObj->transform().SetEulerAngles({8, 0, 0});
        Object* sun = Object::Create("Sun");
        auto* light = sun->AddComponent<Light>();
        light->intensity = 0.8f;
        sun->transform().SetEulerAngles({35, -30, 0});
    }
    void TearDown() override {
        Engine::SetPicturesDrawn(false);
        ObjectsFixture::TearDown();
    }
    static void Ground(float x0, float x1, float y, const char* material) {
        Object* o = Inactive("ground");
        o->layer = PhysicsLayers::Terrain;
        o->transform().SetPosition({x0, 0, 0});
        auto* t = o->AddComponent<TerrainScript>();
        t->points = {{0, y}, {x1 - x0, y}};
        t->bounds = {0, y - 6, x1 - x0, y};
        t->materials = {Ref<Material>(Resources::Load<Material>(material))};
        o->SetActive(true);
    }
    static Object* Place(const char* tmpl, Vector3 at) {
        Object* t = Resources::Load<Object>(tmpl);
        EXPECT_NE(t, nullptr) << tmpl;
        return t ? Instantiate(t, at, Quaternion{1, 0, 0, 0}) : nullptr;
    }
    void ExpectLooksLike(const std::string& name) { testkit::ExpectScreenLooksLike(*device_, name); }

    static inline GLDevice*& device_ = testkit::HeadlessDevice::device;
};

// An oil pool in a dip between sandy banks, a barrel on the bank and a pumpjack behind.
TEST_F(ObjectPictures, OilPool) {
    Ground(-14, -3, 0, "Materials/oil_ground");
    Ground(3, 14, 0, "Materials/oil_ground");
    Ground(-3, 3, -1.5f, "Materials/oil_ground");
    Object* o = Inactive("oil");
    o->transform().SetPosition({-3, 0, 0});
    auto* box = o->AddComponent<BoxCollider2D>();
    box->SetSize({6, 1.4f});
    box->SetOffset({3, -0.85f});
    auto* oil = o->AddComponent<OilScript>();
    oil->rect = {0, -1.55f, 6, 1.4f};
    oil->material = Ref<Material>(Resources::Load<Material>("Materials/oil"));
    o->SetActive(true);
    Place("Objects/Barrel", {-4.5f, 0, 0});
    Place("Objects/Pumpjack", {5, -0.3f, 2});
    Step(0.1f);
    // A ripple: the middle of the surface pushed down.
    oil->wavePoints()[4]->GetComponent<Rigidbody2D>()->SetVelocity({0, -2});
    Step(0.1f);
    ExpectLooksLike("objects-oil-pool");
}

// A rope bridge across a gap between two farm banks, with its posts.
TEST_F(ObjectPictures, Bridge) {
    Ground(-14, -3, 0, "Materials/farm_ground");
    Ground(3, 14, 0, "Materials/farm_ground");
    Ground(-3, 3, -2, "Materials/farm_ground");
    Object* o = Inactive("bridge");
    o->transform().SetPosition({-3, 0, 0});
    auto* b = o->AddComponent<BridgeScript>();
    b->end = {6, 0, 0};
    b->segmentTemplate = Ref<Object>(Resources::Load<Object>("Objects/Plank"));
    o->SetActive(true);
    for (auto& s : b->segments()) s->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Dynamic);
    Place("Objects/BridgePost", {-3.1f, -0.4f, 0.5f});
    Place("Objects/BridgePost", {3.1f, -0.4f, 0.5f});
    Step(1.0f);
    ExpectLooksLike("objects-bridge");
}

// The farm: a fence and a wall to ram, a cow and pumpkins on the grass.
TEST_F(ObjectPictures, FarmScene) {
    Ground(-14, 14, 0, "Materials/farm_ground");
    Place("Objects/Fence", {-4, 0, 0.3f});
    Place("Objects/Wall", {3.8f, 0, 0.4f});
    Place("Objects/Cow", {0, 0, 0});
    Place("Objects/Pumpkin", {-1.8f, 0, -0.2f});
    Place("Objects/Pumpkin", {1.6f, 0, -0.3f});
    Step(0.5f);
    ExpectLooksLike("objects-farm");
}

}  // namespace
}  // namespace skarvel
