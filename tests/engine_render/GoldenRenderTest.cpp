// Small pictures drawn headless (EGL surfaceless on Mesa) and compared with stored ones, so that
// drawing regressions show. SKARVEL_UPDATE_GOLDEN=1 rewrites the stored pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "tests/testkit/GoldenPictures.h"

namespace skarvel {
namespace {

class GoldenRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testkit::HeadlessDevice::Open(); }
    static void TearDownTestSuite() { testkit::HeadlessDevice::Close(); }
    void SetUp() override {
        if (!device_) GTEST_SKIP() << "no headless GL: " << testkit::HeadlessDevice::reason;
        Engine::Reset();
        Screen::SetSize(160, 90);
        Object* camObj = Object::Create("Main Camera");
        camObj->tag = "MainCamera";
        camera_ = camObj->AddComponent<Camera>();
        camera_->fieldOfView = 40;
        camera_->clearFlags = CameraClearFlags::Skybox;
        camObj->transform().SetPosition({0, 0.5f, -10});
        Object* sun = Object::Create("Sun");
        sun->AddComponent<Light>()->intensity = 0.8f;
        sun->transform().SetEulerAngles({50, -30, 0});
    }

    // Compares with tests/fixtures/render/<name>.png (or writes it when asked to).
    void ExpectLooksLike(const std::string& name) { testkit::ExpectScreenLooksLike(*device_, name); }

    static Texture2D* Checker(const Color& a, const Color& b) {
        Texture2D* t = Texture2D::Create(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) t->SetPixel(x, y, ((x / 4 + y / 4) % 2) ? a : b);
        t->Apply();
        return t;
    }

    // A slab seen from the side: a top strip going back in depth and a front face.
    static Object* Slab() {
        Object* o = Object::Create("terrain");
        Mesh* m = Mesh::Create("slab");
        std::vector<Vector3> v;
        std::vector<Vector2> uv;
        std::vector<int> tri;
        const int n = 9;
        for (int i = 0; i < n; ++i) {
            float x = -4.0f + float(i);
            float y = -1.0f + 0.4f * std::sin(float(i) * 0.9f);
            v.insert(v.end(), {{x, y, 1}, {x, y, -1}, {x, y, -1}, {x, -3, -1}});
            uv.insert(uv.end(), {{x * 0.5f, 1}, {x * 0.5f, 0.8f}, {x * 0.5f, 0.8f}, {x * 0.5f, 0}});
            if (i + 1 < n) {
                int a = 4 * i;
                for (int q : {a, a + 2}) tri.insert(tri.end(), {q, q + 4, q + 1, q + 1, q + 4, q + 5});
            }
        }
        m->SetVertices(v);
        m->SetUV(uv);
        m->SetTriangles(tri);
        m->RecalculateNormals();
        o->AddComponent<MeshFilter>()->SetSharedMesh(m);
        Material* mat = Material::Create("Standard");
        mat->SetMainTexture(Checker({0.35f, 0.7f, 0.2f}, {0.55f, 0.4f, 0.2f}));
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
        return o;
    }

    static Object* Quad(const std::string& shader, const Color& color, const Vector3& at, float alpha) {
        Object* o = Object::Create("quad");
        Mesh* m = Mesh::Create("quad");
        m->SetVertices({{-1, -0.6f, 0}, {-1, 0.6f, 0}, {1, 0.6f, 0}, {1, -0.6f, 0}});
        m->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        m->SetTriangles({0, 1, 2, 0, 2, 3});
        m->RecalculateNormals();
        o->AddComponent<MeshFilter>()->SetSharedMesh(m);
        Material* mat = Material::Create(shader);
        mat->SetMainColor(color);
        mat->SetFloat("_Alpha", alpha);
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(mat);
        o->transform().SetPosition(at);
        return o;
    }

    static inline GLDevice*& device_ = testkit::HeadlessDevice::device;
    Camera* camera_ = nullptr;
};

TEST_F(GoldenRender, TerrainPiece) {
    Slab();
    ExpectLooksLike("terrain");
}

TEST_F(GoldenRender, SpriteOverTerrain) {
    Slab();
    Texture2D* t = Texture2D::Create(32, 32, Color::clear());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            if (dx * dx + dy * dy < 15.0f * 15.0f) t->SetPixel(x, y, Color(1, 0.8f, 0.1f, 1));
        }
    t->Apply();
    Object* coin = Object::Create("coin");
    coin->AddComponent<SpriteRenderer>()->sprite = Sprite::Create(t, {0, 0, 32, 32}, {0.5f, 0.5f}, 32);
    coin->transform().SetPosition({1, 1, -1.5f});
    ExpectLooksLike("sprite");
}

TEST_F(GoldenRender, TranslucentGhostOverAVehicleBody) {
    Slab();
    Quad("Standard", Color(0.8f, 0.2f, 0.1f), {-1.2f, 0.6f, -1.2f}, 1);
    Quad("Sprites/Ghost", Color(0.8f, 0.2f, 0.1f), {0.8f, 0.8f, -1.1f}, 0.4f);
    ExpectLooksLike("ghost");

    // The ghost's colour lies between the terrain behind it and its own, by its alpha.
    Image shot;
    ASSERT_TRUE(device_->ReadScreen(shot));
    Vector3 p = camera_->WorldToScreenPoint({0.8f, 0.8f, -1.1f});
    const uint8_t* px = shot.At(int(p.x), shot.height - 1 - int(p.y));
    EXPECT_GT(px[0], px[1]);
}

TEST_F(GoldenRender, LatinWorldTextOverTerrain) {
    Slab();
    Object* sign = Object::Create("sign");
    auto* text = sign->AddComponent<TextMesh>();
    text->text = "Skarvel 420m\nAVy";
    text->characterSize = 0.9f;
    text->color = Color(1, 0.9f, 0.2f);
    sign->transform().SetPosition({0, 1.2f, -1.5f});
    ExpectLooksLike("worldtext");
}

// Glyphs added to a page the device already holds reach the screen (only the changed area is
// uploaded), and characters the bold sans lacks come from the Japanese face.
TEST_F(GoldenRender, JapaneseWorldTextAfterLatin) {
    Slab();
    Object* sign = Object::Create("sign");
    auto* text = sign->AddComponent<TextMesh>();
    text->text = "Skarvel";
    text->characterSize = 0.9f;
    text->color = Color(1, 0.9f, 0.2f);
    sign->transform().SetPosition({0, 1.2f, -1.5f});
    Engine::Frame(0.02);
    text->text = "ゴール 420m\n燃料";
    text->language = "ja";
    ExpectLooksLike("worldtext-ja");
}

TEST_F(GoldenRender, HardShadowOfABoxOnTheGround) {
    Slab();
    // A box standing on the top strip, lit from the upper left so its shadow falls right and back.
    Object* box = Quad("Standard", Color(0.9f, 0.9f, 0.2f), {-1.5f, -0.2f, -0.7f}, 1);
    box->transform().SetLocalScale({0.6f, 1.2f, 1});
    box->GetComponent<MeshRenderer>()->castShadows = true;
    Light* sun = Object::Find("Sun")->GetComponent<Light>();
    sun->shadows = LightShadows::Hard;
    sun->shadowStrength = 0.8f;
    sun->transform().SetEulerAngles({45, 60, 0});
    // Seen from above, so the top strip where the shadow lands shows.
    camera_->transform().SetPosition({0, 5, -8});
    camera_->transform().SetEulerAngles({30, 0, 0});
    ExpectLooksLike("shadow");
}

TEST_F(GoldenRender, CamerasDrawByDepthAndIntoTargetTextures) {
    // The main camera clears to blue; a later camera (higher depth) that only clears depth draws a
    // red quad over it; a third draws into a texture of its own.
    camera_->clearFlags = CameraClearFlags::SolidColor;
    camera_->backgroundColor = Color(0, 0, 1, 1);
    camera_->cullingMask = 1 << 0;
    Object* overlay = Object::Create("overlay");
    auto* over = overlay->AddComponent<Camera>();
    over->depth = 5;
    over->clearFlags = CameraClearFlags::Depth;
    over->cullingMask = 1 << 5;
    overlay->transform().SetPosition({0, 0.5f, -10});
    Object* q = Quad("Unlit/Color", Color(1, 0, 0), {0, 0.5f, 0}, 1);
    q->layer = 5;
    q->transform().SetLocalScale({20, 20, 1});

    RenderTexture* target = RenderTexture::Create(32, 16);
    Object* side = Object::Create("side");
    auto* sideCam = side->AddComponent<Camera>();
    sideCam->targetTexture = target;
    sideCam->clearFlags = CameraClearFlags::SolidColor;
    sideCam->backgroundColor = Color(0, 1, 0, 1);
    sideCam->cullingMask = 0;
    EXPECT_FLOAT_EQ(sideCam->aspect(), 2.0f);

    Engine::Frame(0.02);
    Image screen, texture;
    ASSERT_TRUE(device_->ReadScreen(screen));
    ASSERT_TRUE(device_->ReadTexture(target, texture));
    const uint8_t* s = screen.At(80, 45);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(s[2], 0);
    ASSERT_EQ(texture.width, 32);
    const uint8_t* t = texture.At(16, 8);
    EXPECT_EQ(t[1], 255);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[3], 255);
}

}  // namespace
}  // namespace skarvel
