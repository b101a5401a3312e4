/*
 * Builds small scenes by hand and checks what the scripts that dress a level do to them, from
 * distance signs and parallax layers to the screen fade and the quality steps. The scene tests
 * share one path: create objects, set the script's fields, run Engine::Frame with a chosen time
 * step, then read back transforms, meshes, counters or pixels. Engine, screen and picture drawing
 * are set through static calls, so the fixture sets all three before a test and switches pictures
 * off after it. Several scripts act only while a camera sees their object, so those scenes need a
 * camera and a mesh with a renderer.
 */
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/TextMesh.h"
#include "game/objects/AlphaEffect.h"
#include "game/objects/NestedTemplateScript.h"
#include "game/objects/QualityScript.h"
#include "engine/platform/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "game/objects/RotatorScript.h"
#include "game/objects/SwapChildUVs.h"
#include "game/ride/AspectRatioZoomFix.h"
#include "game/ride/BillboardScript.h"
#include "game/ride/ParallaxBackground.h"

namespace skarvel {
namespace {

class Scenery : public ::testing::Test {
protected:
    // The drawn-only scripts here move as they would under a window.
    void SetUp() override {
        Engine::Reset();
        Engine::SetPicturesDrawn(true);
        Screen::SetSize(1920, 1080);
    }
    // The flag is not part of the fixture object and would stay on after the test, changing which
    // listeners run in later tests that expect to be headless.
    void TearDown() override { Engine::SetPicturesDrawn(false); }
    static Camera* MainCamera(const Vector3& at) {
        Object* o = Object::Create("Main Camera");
        o->tag = "MainCamera";
        o->transform().SetPosition(at);
        return o->AddComponent<Camera>();
    }
    // A unit square around the origin in the plane z = 0, its corners listed from bottom left
    // through top left to bottom right. The second texture set covers only the lower left quarter,
    // so the two sets differ at three of the four corners and a swap between them can be seen.
    static Mesh* Quad() {
        Mesh* m = Mesh::Create("quad");
        m->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
        m->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        m->SetUV2({{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}});
        m->SetTriangles({0, 1, 2, 0, 2, 3});
        return m;
    }
};

TEST_F(Scenery, SignsShowTheRemainingDistanceRoundedUp) {
    // With a precision of 10 the distance goes up to the next multiple: 165 is 16.5 steps, so 17
    // steps or 170, and 160.2 also gives 170 where rounding to the nearest would give 160. An
    // exact 170 stays. A precision of 0 must not divide; it shows whole metres, and there 42.4
    // reads 42, not 43.
    struct Case {
        float remaining, precision;
        const char* text;
    } cases[] = {{170, 10, "170m"}, {165, 10, "170m"}, {160.2f, 10, "170m"}, {0, 10, "0m"}, {42.4f, 0, "42m"}};
    for (auto& c : cases) EXPECT_EQ(BillboardScript::Text(c.remaining, c.precision), c.text) << c.remaining;

    // The capture has to exist before the frame runs, because the message is logged during it.
    // With no level manager in the scene the sign must name itself in the log and leave its text
    // as it was.
    Log::Capture log;
    Object* sign = Object::Create("Sign 3");
    auto* text = sign->AddComponent<TextMesh>();
    text->text = "?";
    sign->AddComponent<BillboardScript>();
    Engine::Frame(0.02);
    EXPECT_TRUE(log.Contains("Sign 3: Level Manager is missing!"));
    EXPECT_EQ(text->text, "?");
}

TEST_F(Scenery, AspectCorrectionMovesAlongTheViewAxisOffSixteenByNine) {
    struct Case {
        int w, h;
        // At 1024x768 this is 1.778 - 1.333 = 0.444, so a zoom of 3 moves the tree from z 2 to
        // about 3.333. At 2400x1080 the difference is -0.444, damped by (2.222 - 1.8) * 0.15 =
        // 0.063 to about -0.028, which gives z 1.916: wide screens pull the other way and far
        // less.
        float expected;  // per unit of zoom16_9
    } cases[] = {{1920, 1080, 0.0f}, {1024, 768, 16.0f / 9.0f - 4.0f / 3.0f}, {2400, 1080, (16.0f / 9.0f - 2400.0f / 1080.0f) * (2400.0f / 1080.0f - 1.8f) * 0.15f}};
    for (auto& c : cases) {
        Engine::Reset();
        Screen::SetSize(c.w, c.h);
        Object* o = Object::Create("tree");
        o->transform().SetPosition({5, 1, 2});
        o->AddComponent<AspectRatioZoomFix>()->zoom16_9 = 3.0f;
        Engine::Frame(0.02);
        EXPECT_NEAR(o->transform().position().z, 2.0f + 3.0f * c.expected, 1e-4f) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(o->transform().position().x, 5.0f);
    }
    EXPECT_NEAR(AspectRatioZoomFix::Offset(1.0f, 4.0f / 3.0f), 0.444f, 1e-3f);
}

TEST_F(Scenery, ParallaxLayersDriftBackAtTheirShareOfTheCameraTravel) {
    Camera* cam = MainCamera({0, 2, -10});
    Object* bg = Object::Create("background");
    bg->transform().SetPosition({0, 0, 30});
    Object* l1 = Object::Create("far hills", &bg->transform());
    l1->transform().SetLocalPosition({1, 0, 0});
    Object* l2 = Object::Create("mountains", &bg->transform());
    auto* p = bg->AddComponent<ParallaxBackground>();
    p->bg1 = Ref<Transform>(&l1->transform());
    p->bg2 = Ref<Transform>(&l2->transform());
    // This frame lets the script start while the camera is at x 0 and the layers are where they
    // were placed; the travel of 10 is measured from here. Moving the camera first would leave no
    // travel to see.
    Engine::Frame(0.02);
    cam->transform().SetPosition({10, 3, -10});
    Engine::Frame(0.02);
    // The background takes x and y from the camera and keeps its own depth of 30.
    EXPECT_EQ(bg->transform().position(), Vector3(10, 3, 30));
    // A camera travel of 10 moves the first layer back by 3, a share of 0.3, and the second by 1,
    // a share of 0.1.
    EXPECT_NEAR(l1->transform().localPosition().x, 1.0f - 3.0f, 1e-5f);
    EXPECT_NEAR(l2->transform().localPosition().x, 1.0f - 1.0f, 1e-5f);  // from the first layer's start
}

TEST_F(Scenery, RotatorTurnsOncePerCameraThatSeesIt) {
    MainCamera({0, 0, -10});
    Object* coin = Object::Create("coin");
    // The turn hangs on the render callback, so the coin needs a mesh and a renderer for the
    // cameras to find it in view.
    coin->AddComponent<MeshFilter>()->SetSharedMesh(Quad());
    coin->AddComponent<MeshRenderer>();
    auto* r = coin->AddComponent<RotatorScript>();
    r->rotationSpeed = {0, 0, 50};
    Engine::Frame(0.1);
    // One camera for 0.1 s at 50 degrees per second gives 5 degrees. With two cameras the next
    // frame adds 5 for each of them, which makes 15.
    EXPECT_NEAR(coin->transform().eulerAngles().z, 5.0f, 1e-3f);
    Object* second = Object::Create("second");
    second->AddComponent<Camera>();
    second->transform().SetPosition({0, 0, -5});
    Engine::Frame(0.1);
    EXPECT_NEAR(coin->transform().eulerAngles().z, 15.0f, 1e-3f);
    coin->transform().SetPosition({500, 0, 0});  // out of every view: stands still
    Engine::Frame(0.1);
    EXPECT_NEAR(coin->transform().eulerAngles().z, 15.0f, 1e-3f);
}

// Headless, a visual-only listener neither turns nor keeps the culling pass running; any other
// listener does keep it, and so does attaching a backend.
TEST_F(Scenery, WithoutPicturesVisualOnlyListenersIdleAndCullingStops) {
    // An ordinary listener that is not marked as visual only; the count shows how many times the
    // culling pass reached it.
    struct Listener : Component {
        int renders = 0;
        void OnWillRenderObject() override { ++renders; }
    };
    // Undoes the fixture's setting before any object exists, so the scripts start headless.
    Engine::SetPicturesDrawn(false);
    MainCamera({0, 0, -10});
    Object* coin = Object::Create("coin");
    coin->AddComponent<MeshFilter>()->SetSharedMesh(Quad());
    coin->AddComponent<MeshRenderer>();
    coin->AddComponent<RotatorScript>()->rotationSpeed = {0, 0, 50};
    Object* bg = Object::Create("background");
    bg->transform().SetPosition({0, 0, 30});
    bg->AddComponent<ParallaxBackground>();
    Engine::Frame(0.1);
    EXPECT_NEAR(coin->transform().eulerAngles().z, 0.0f, 1e-6f);
    EXPECT_EQ(bg->transform().position(), Vector3(0, 0, 30));
    EXPECT_EQ(RenderSystem::stats().cameras, 0);  // the pass did not run

    // The new listener shares the coin with the rotator. The pass now runs and reaches the coin,
    // yet the rotator must still stand at 0, so its idling does not depend on the pass being off.
    auto* l = coin->AddComponent<Listener>();
    Engine::Frame(0.1);
    EXPECT_EQ(l->renders, 1);
    EXPECT_EQ(RenderSystem::stats().cameras, 1);
    EXPECT_NEAR(coin->transform().eulerAngles().z, 0.0f, 1e-6f);
    // Removed at once and not at the end of a frame, so the very next frame has no listener left
    // to run the pass for. The pointer is dead from here on.
    DestroyImmediate(l);
    Engine::Frame(0.1);
    EXPECT_EQ(RenderSystem::stats().cameras, 0);

    Engine::SetPicturesDrawn(true);
    Engine::Frame(0.1);
    // Only this frame's 5 degrees count; the headless frames are not made up for.
    EXPECT_NEAR(coin->transform().eulerAngles().z, 5.0f, 1e-3f);
    // The camera stands at x 0, y 0, so following it leaves the background where it began.
    EXPECT_EQ(bg->transform().position(), Vector3(0, 0, 30));
}

TEST_F(Scenery, HolderReplacesItsPreviewChildrenWithOneInstance) {
    Object* tmpl = Object::CreateTemplate("row");
    Object::Create("part", &tmpl->transform());
    Object* holderTemplate = Object::CreateTemplate("holder");
    for (int i = 0; i < 3; ++i) Object::Create("preview", &holderTemplate->transform());
    holderTemplate->AddComponent<NestedTemplateScript>()->templateObject = Ref<Object>(tmpl);
    Object* holder = Instantiate(holderTemplate);
    // Checked with no frame in between: the three previews are already gone and the instance is in
    // place when Instantiate returns.
    ASSERT_EQ(holder->transform().childCount(), 1);
    Transform* only = holder->transform().GetChild(0);
    EXPECT_EQ(only->object(), holder->GetComponent<NestedTemplateScript>()->instance());
    EXPECT_EQ(only->childCount(), 1);
    EXPECT_EQ(only->localPosition(), Vector3(0, 0, 0));
}

TEST_F(Scenery, DistantCopiesUseTheSecondTextureSetOnTheirOwnMesh) {
    Mesh* shared = Quad();
    Object* group = Object::Create("far trees");
    Object* tree = Object::Create("tree", &group->transform());
    tree->AddComponent<MeshFilter>()->SetSharedMesh(shared);
    group->AddComponent<SwapChildUVs>();
    Engine::Frame(0.02);
    // The script sits on the group but changes the child's filter. It must give the tree a mesh of
    // its own, since writing into the shared one would change every other user of it.
    Mesh* own = tree->GetComponent<MeshFilter>()->sharedMesh();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->uv(), shared->uv2());
    // Corner 2 is (1, 1) in the first set and (0.5, 0.5) in the second, so this shows that the
    // shared mesh was not overwritten.
    EXPECT_EQ(shared->uv()[2], Vector2(1, 1));
}

TEST_F(Scenery, AlphaEffectFadesThePictureTowardsTheBackground) {
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) GTEST_SKIP() << "no headless GL: " << why;
    Screen::SetSize(64, 36);
    Camera* cam = MainCamera({0, 0, -10});
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 1, 1);
    Object* wall = Object::Create("wall");
    // Scaled up so that the wall covers the middle of the picture, where the pixel is read;
    // without the effect that pixel is pure red.
    wall->transform().SetLocalScale({100, 100, 1});
    wall->AddComponent<MeshFilter>()->SetSharedMesh(Quad());
    Material* red = Material::Create("Unlit/Color");
    red->SetMainColor(Color(1, 0, 0, 1));
    wall->AddComponent<MeshRenderer>()->SetSharedMaterial(red);
    auto* fx = cam->object()->AddComponent<AlphaEffect>();
    for (float alpha : {1.0f, 0.25f, 0.0f}) {
        fx->alpha = alpha;
        Engine::Frame(0.02);
        Image shot;
        ASSERT_TRUE(device->ReadScreen(shot));
        const uint8_t* px = shot.At(32, 18);
        // Bytes 0 and 2 are red and blue. At alpha 0.25 the expected values are about 64 of the
        // red wall and 191 of the blue background, with 2 allowed for rounding.
        EXPECT_NEAR(px[0], 255 * alpha, 2) << alpha;
        EXPECT_NEAR(px[2], 255 * (1 - alpha), 2) << alpha;
    }
}

TEST_F(Scenery, QualityStepsStopAtTheEndsAndSetShadows) {
    auto* q = Object::Create("quality")->AddComponent<QualityScript>();
    const int levels = int(QualityLevels::names().size());
    // Two more steps than there are levels, so the end is reached from any starting level and then
    // pushed against.
    for (int i = 0; i < levels + 2; ++i) q->DecreaseQuality();
    EXPECT_EQ(QualityLevels::GetQualityLevel(), 0);
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
    for (int i = 0; i < levels + 2; ++i) q->IncreaseQuality();
    EXPECT_EQ(QualityLevels::GetQualityLevel(), levels - 1);
    EXPECT_NE(QualitySettings::shadows(), ShadowQuality::Disable);
    // The fixture's TearDown does not touch quality, so the test itself leaves a fixed level and
    // shadow setting behind for the tests that follow.
    QualityLevels::SetQualityLevel(3);
    QualitySettings::SetShadows(ShadowQuality::HardOnly);
}

}  // namespace
}  // namespace skarvel
