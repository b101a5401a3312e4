// Pictures of a pool, a dock and the hovercraft as the level camera sees them, drawn headless with
// the built content and compared with stored ones. SKARVEL_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/content/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "game/ride/TerrainScript.h"
#include "game/vehicles/HovercraftScript.h"
#include "game/water/DockScript.h"
#include "tests/game_water/WaterFixture.h"
#include "tests/testkit/GoldenPictures.h"

namespace skarvel {
namespace {

class WaterPictures : public watertest::WaterFixture {
protected:
    static void SetUpTestSuite() { testkit::HeadlessDevice::Open(); }
    static void TearDownTestSuite() { testkit::HeadlessDevice::Close(); }
    void SetUp() override {
        if (!device_) GTEST_SKIP() << "no headless GL: " << testkit::HeadlessDevice::reason;
        if (Resources::FindFile("Art/water.png").empty()) GTEST_SKIP() << "the pictures are not built";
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
        WaterFixture::TearDown();
    }
    // Ground from x0 to x1 at height y, drawn with the lake's ground.
    static void Ground(float x0, float x1, float y) {
        Object* o = Inactive("ground");
        o->transform().SetPosition({x0, 0, 0});
        auto* t = o->AddComponent<TerrainScript>();
        t->points = {{0, y}, {x1 - x0, y}};
        t->bounds = {0, y - 6, x1 - x0, y};
        t->materials = {Ref<Material>(Resources::Load<Material>("Materials/lake_ground"))};
        o->SetActive(true);
    }
    void ExpectLooksLike(const std::string& name) { testkit::ExpectScreenLooksLike(*device_, name); }

    static inline GLDevice*& device_ = testkit::HeadlessDevice::device;
};

// A pool between two banks, a coin half under its surface: the surface in depth, the front face
// see-through.
TEST_F(WaterPictures, Pool) {
    Ground(-12, -3, 0);
    Ground(3, 12, 0);
    Ground(-3, 3, -2.5f);
    WaterScript* w = Pool(-3, 3, 0, -2.5f);
    w->GetComponent<MeshRenderer>()->sharedMaterials = {Ref<Material>(Resources::Load<Material>("Materials/water"))};
    Object* coin = Object::Create("coin");
    auto* sr = coin->AddComponent<SpriteRenderer>();
    sr->sprite = Ref<Sprite>(Resources::Load<Sprite>("Sprites/coin_gold"));
    sr->sharedMaterials = {Ref<Material>(Resources::Load<Material>("Materials/sprite"))};
    coin->transform().SetPosition({0.5f, 0, 0.4f});
    Step(0.1f);
    ExpectLooksLike("water-pool");
}

// A walkway that dips and climbs: planks on top, the front edge, beams below, closed at the ends.
TEST_F(WaterPictures, Dock) {
    Object* o = Inactive("dock");
    auto* d = o->AddComponent<DockScript>();
    d->points = {{-4, 0.5f}, {-1.5f, 0}, {1.5f, 0}, {4, 1.2f}};
    d->materials = {Ref<Material>(Resources::Load<Material>("Materials/dock_wood"))};
    o->SetActive(true);
    Step(0.1f);
    ExpectLooksLike("water-dock");
}

// The hovercraft parked on its cushions over the ground.
TEST_F(WaterPictures, Hovercraft) {
    Ground(-12, 12, 0);
    Object* tmpl = Resources::Load<Object>("Vehicles/Templates/hovercraft");
    ASSERT_NE(tmpl, nullptr);
    Object* craft = Instantiate(tmpl, Vector3{0, 0.55f, 0}, Quaternion{1, 0, 0, 0});
    craft->GetComponent<HovercraftScript>()->SetUpgradeLevels(1, 1, 1, 1);
    Step(1.0f);
    ExpectLooksLike("water-hovercraft");
}

}  // namespace
}  // namespace skarvel
