// Render components as plain state: no GL context in these tests.
#include <gtest/gtest.h>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderResources.h"
#include "engine/render/Screen.h"

namespace skarvel {
namespace {

class RenderState : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Screen::SetSize(1280, 720);
    }
};

Mesh* Quad() {
    Mesh* m = Mesh::Create("quad");
    m->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    return m;
}

TEST_F(RenderState, MeshNormalsFaceTheViewerAndBoundsFollowVertices) {
    Mesh* m = Quad();
    m->RecalculateNormals();
    ASSERT_EQ(m->normals().size(), 4u);
    for (auto& n : m->normals()) EXPECT_NEAR(n.z, -1.0f, 1e-6f);  // clockwise as seen from -z
    EXPECT_EQ(m->bounds().min(), Vector3(-0.5f, -0.5f, 0));
    EXPECT_EQ(m->bounds().max(), Vector3(0.5f, 0.5f, 0));
    m->SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 3, 1}, {0, 0, 0}});
    EXPECT_EQ(m->bounds().max(), Vector3(2, 3, 1));
    // Indices past the vertices are refused and the old triangles stay.
    EXPECT_FALSE(m->SetTriangles({0, 1, 9}));
    EXPECT_EQ(m->triangles().size(), 6u);
}

TEST_F(RenderState, MeshFilterCopiesASharedMeshOnceBeforeEditing) {
    Mesh* shared = Quad();
    Object* a = Object::Create("a");
    auto* f = a->AddComponent<MeshFilter>();
    f->SetSharedMesh(shared);
    Mesh* own = f->mesh();
    EXPECT_NE(own, shared);
    EXPECT_EQ(f->mesh(), own);
    EXPECT_EQ(own->vertices(), shared->vertices());
}

TEST_F(RenderState, MaterialCopiesAreIndependentAndResetFreesThem) {
    Material* m = Material::Create("Sprites/Default");
    m->SetFloat("_Alpha", 0.5f);
    Material* c = Material::CreateCopy(*m);
    c->SetShader(Shader::Find("Sprites/Ghost"));
    c->SetFloat(Shader::PropertyToID("_Alpha"), 0.2f);
    EXPECT_FLOAT_EQ(m->GetFloat("_Alpha"), 0.5f);
    EXPECT_FLOAT_EQ(c->GetFloat("_Alpha"), 0.2f);
    EXPECT_EQ(c->shader()->kind(), ShaderKind::Ghost);
    EXPECT_EQ(Shader::Find("No/Such"), nullptr);
    Ref<Material> weak(c);
    Engine::Reset();
    EXPECT_FALSE(weak);
    EXPECT_EQ(RenderResources::count(), 0u);
}

TEST_F(RenderState, CameraPointsRoundTripForBothProjections) {
    Object* o = Object::Create("cam");
    auto* cam = o->AddComponent<Camera>();
    o->transform().SetPosition({3, 1, -10});
    o->transform().SetEulerAngles({5.5f, -11, -0.9f});
    for (bool ortho : {false, true}) {
        cam->orthographic = ortho;
        Vector3 world(4.2f, 0.7f, 1.5f);
        Vector3 vp = cam->WorldToViewportPoint(world);
        Vector3 back = cam->ViewportToWorldPoint(vp);
        EXPECT_NEAR(glm::length(back - world), 0.0f, 1e-3f) << "ortho " << ortho;
        Vector3 sp = cam->WorldToScreenPoint(world);
        EXPECT_NEAR(glm::length(cam->ScreenToWorldPoint(sp) - world), 0.0f, 1e-3f);
    }
    // Straight ahead lands in the middle of the view at its distance.
    o->transform().SetRotation(Quaternion(1, 0, 0, 0));
    cam->orthographic = false;
    Vector3 vp = cam->WorldToViewportPoint({3, 1, -4});
    EXPECT_NEAR(vp.x, 0.5f, 1e-5f);
    EXPECT_NEAR(vp.y, 0.5f, 1e-5f);
    EXPECT_NEAR(vp.z, 6.0f, 1e-5f);
    EXPECT_NEAR(cam->aspect(), 1280.0f / 720.0f, 1e-6f);
}

struct VisibilityProbe : Component {
    int visible = 0, invisible = 0, willRender = 0;
    void OnBecameVisible() override { ++visible; }
    void OnBecameInvisible() override { ++invisible; }
    void OnWillRenderObject() override { ++willRender; }
};

TEST_F(RenderState, VisibilityCallbacksFollowFrustumAndCullingMaskWithoutAWindow) {
    Object* camObj = Object::Create("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    camObj->transform().SetPosition({0, 0, -10});
    Object* box = Object::Create("box");
    box->AddComponent<MeshFilter>()->SetSharedMesh(Quad());
    box->AddComponent<MeshRenderer>();
    auto* probe = box->AddComponent<VisibilityProbe>();

    Engine::Frame(0.02);
    EXPECT_EQ(probe->visible, 1);
    EXPECT_EQ(probe->willRender, 1);
    Engine::Frame(0.02);
    EXPECT_EQ(probe->visible, 1);
    EXPECT_EQ(probe->willRender, 2);

    box->transform().SetPosition({100, 0, 0});  // out of view
    Engine::Frame(0.02);
    EXPECT_EQ(probe->invisible, 1);
    EXPECT_EQ(probe->willRender, 2);

    box->transform().SetPosition({0, 0, 0});
    box->layer = 13;
    cam->cullingMask = ~(1 << 13);
    Engine::Frame(0.02);
    EXPECT_EQ(probe->visible, 1);

    // A second camera that sees it: one more OnWillRenderObject per frame.
    Object* second = Object::Create("second");
    second->AddComponent<Camera>()->depth = 1;
    second->transform().SetPosition({0, 0, -5});
    Engine::Frame(0.02);
    EXPECT_EQ(probe->visible, 2);
    EXPECT_EQ(probe->willRender, 3);
    cam->cullingMask = -1;
    Engine::Frame(0.02);
    EXPECT_EQ(probe->willRender, 5);
}

TEST_F(RenderState, ParticlesEmitAtTheirRateAndStopOnRequest) {
    Object* o = Object::Create("dust");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->main.startLifetime = 10.0f;
    ps->emission.rateOverTime = 8.0f;
    ps->emission.rateOverTimeMultiplier = 2.5f;
    Engine::Frame(0.0);
    EXPECT_TRUE(ps->isPlaying());
    for (int i = 0; i < 50; ++i) Engine::Frame(0.02);
    EXPECT_EQ(ps->particleCount(), 20);  // 8 × 2.5 per second for one second
    ps->emission.enabled = false;
    for (int i = 0; i < 50; ++i) Engine::Frame(0.02);
    EXPECT_EQ(ps->particleCount(), 20);
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    ps->main.startLifetime = 0.1f;
    ps->Clear();
    ps->Emit(3);
    EXPECT_EQ(ps->particleCount(), 3);
    for (int i = 0; i < 10; ++i) Engine::Frame(0.02);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(RenderState, ParticleRangesReadFromNumbersOrMinMax) {
    Json doc = Json::parse(R"({"name": "fx", "components": [{"type": "ParticleSystem",
        "main": {"startSpeed": 3, "startSize": {"min": 0.2, "max": 0.4}, "startColor": [1, 0.5, 0, 1]},
        "emission": {"enabled": false, "rateOverTime": 12}}]})");
    Object* o = BuildFromJson(doc, nullptr, false, "test");
    ASSERT_NE(o, nullptr);
    auto* ps = o->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_FLOAT_EQ(ps->main.startSpeed.min, 3);
    EXPECT_FLOAT_EQ(ps->main.startSpeed.max, 3);
    EXPECT_FLOAT_EQ(ps->main.startSize.min, 0.2f);
    EXPECT_FLOAT_EQ(ps->main.startSize.max, 0.4f);
    EXPECT_EQ(ps->main.startColor.color(), Color(1, 0.5f, 0, 1));
    EXPECT_FALSE(ps->emission.enabled);
    EXPECT_FLOAT_EQ(ps->emission.rateOverTime.constant(), 12);
}

}  // namespace
}  // namespace skarvel
