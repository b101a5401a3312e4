#include "UiFixture.h"
#include "engine/render/Camera.h"

namespace skarvel {
namespace {

using RectLayout = UiFixture;

TEST_F(RectLayout, ScaleFactorFollowsTheScreenAgainstTheReference) {
    auto* scaler = canvas->GetComponent<CanvasScaler>();
    struct Case {
        float w, h, match, want;
    } cases[] = {
        {1920, 1080, 0, 1},           {1920, 1080, 1, 1},           {1280, 720, 0, 2.0f / 3},
        {1280, 720, 1, 2.0f / 3},     {800, 480, 0, 800.0f / 1920}, {800, 480, 1, 480.0f / 1080},
        {800, 480, 0.5f, 0.430331f},  {3840, 1080, 0.5f, 1.414214f},
    };
    for (auto& c : cases) {
        scaler->matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler->ScaleFor({c.w, c.h}), c.want, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
    }
    scaler->uiScaleMode = CanvasScaleMode::ConstantPixelSize;
    scaler->scaleFactor = 2;
    EXPECT_EQ(scaler->ScaleFor({800, 480}), 2);
}

TEST_F(RectLayout, AnchorsPivotsAndSizesUnderThreeScreens) {
    // Scaled by width: 1920x1080 and 1280x720 see the same 1920x1080 canvas units, 800x480 sees
    // 1920x1152, so boxes anchored to the top move relative to the bottom.
    auto* centre = Box(canvas, "centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    auto* topLeft = Box(canvas, "topLeft", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {300, 80});
    auto* stretch = Box(canvas, "stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    stretch->SetOffsetMin({10, 20});
    stretch->SetOffsetMax({-30, -40});
    auto* bottom = Box(canvas, "bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {-100, 120});
    auto* nested = Box(topLeft->object(), "nested", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {50, 20});

    struct Case {
        int w, h;
        Rect centre, topLeft, stretch, bottom, nested;
    } cases[] = {
        {1920, 1080, {860, 490, 200, 100}, {20, 970, 300, 80}, {10, 20, 1880, 1020}, {50, 50, 1820, 120},
         {265, 975, 50, 20}},
        {1280, 720, {573.333f, 326.667f, 133.333f, 66.667f}, {13.333f, 646.667f, 200, 53.333f},
         {6.667f, 13.333f, 1253.333f, 680}, {33.333f, 33.333f, 1213.333f, 80}, {176.667f, 650, 33.333f, 13.333f}},
        {800, 480, {358.333f, 219.167f, 83.333f, 41.667f}, {8.333f, 434.167f, 125, 33.333f},
         {4.167f, 8.333f, 783.333f, 455}, {20.833f, 20.833f, 758.333f, 50}, {110.417f, 436.25f, 20.833f, 8.333f}},
    };
    for (auto& c : cases) {
        Screen::SetSize(c.w, c.h);
        std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        ExpectRect(centre->worldRect(), c.centre, "centre " + at);
        ExpectRect(topLeft->worldRect(), c.topLeft, "topLeft " + at);
        ExpectRect(stretch->worldRect(), c.stretch, "stretch " + at);
        ExpectRect(bottom->worldRect(), c.bottom, "bottom " + at);
        ExpectRect(nested->worldRect(), c.nested, "nested " + at);
    }
    // Local rects stay in canvas units whatever the screen.
    ExpectRect(stretch->rect(), {-940, -546, 1880, 1092}, "stretch local at 800x480");
}

TEST_F(RectLayout, CameraSpaceCanvasCoversItsCamerasViewport) {
    Object* camObj = Object::Create("cam");
    auto* cam = camObj->AddComponent<Camera>();
    cam->rect = {0.5f, 0, 0.5f, 1};  // the right half of the screen
    auto* c = canvas->GetComponent<Canvas>();
    c->renderMode = CanvasRenderMode::ScreenSpaceCamera;
    c->worldCamera = cam;
    auto* centre = Box(canvas, "centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100});
    // 960x1080 pixels against 1920x1080 by width: half scale.
    ExpectRect(centre->worldRect(), {1440 - 50, 540 - 25, 100, 50}, "centre of the right half");
    c->worldCamera = nullptr;
    ExpectRect(centre->worldRect(), {860, 490, 200, 100}, "no camera: the whole screen");
}

TEST_F(RectLayout, ChangesAboveAreSeenAndScaleGrowsAboutThePivot) {
    auto* parent = Box(canvas, "parent", {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 200});
    auto* child = Box(parent->object(), "child", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
    ExpectRect(child->worldRect(), {250, 175, 100, 50}, "before");
    uint64_t before = child->version();

    parent->SetAnchoredPosition({200, 100});
    ExpectRect(child->worldRect(), {350, 175, 100, 50}, "parent moved");
    EXPECT_EQ(child->version(), before);  // the child's own values are untouched

    child->transform().SetLocalScale({2, 2, 1});
    ExpectRect(child->worldRect(), {300, 150, 200, 100}, "child scaled about its pivot");
    parent->transform().SetLocalScale({0.5f, 0.5f, 1});
    // The parent shrinks about its pivot (its lower-left corner) and so does everything in it.
    ExpectRect(parent->worldRect(), {200, 100, 200, 100}, "parent scaled");
    ExpectRect(child->worldRect(), {250, 125, 100, 50}, "child under a scaled parent");

    // A point at the child's right edge is half its width from its pivot, in its own units.
    Vector2 local = child->ScreenToLocal({350, 150});
    EXPECT_NEAR(local.x, 50, 1e-3f);
    EXPECT_NEAR(local.y, 0, 1e-3f);

    // Offsets and size delta describe the same box.
    auto* b = Box(canvas, "b", {0, 0}, {1, 1}, {0.25f, 0.75f}, {0, 0}, {0, 0});
    b->SetOffsetMin({10, 20});
    b->SetOffsetMax({-30, -40});
    EXPECT_NEAR(b->sizeDelta().x, -40, 1e-4f);
    EXPECT_NEAR(b->sizeDelta().y, -60, 1e-4f);
    EXPECT_NEAR(b->offsetMin().x, 10, 1e-4f);
    EXPECT_NEAR(b->offsetMax().y, -40, 1e-4f);
}

}  // namespace
}  // namespace skarvel
