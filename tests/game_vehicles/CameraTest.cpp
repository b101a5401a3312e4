/*
 * Runs a CameraScript against a bare chassis object and checks where the camera ends up. The
 * fixture builds the chassis, the camera and a sky object in a freshly reset engine, and the tests
 * then move the chassis or change the script before running frames. A first frame of zero length
 * lets the script place itself from the screen's aspect before any time passes; later frames of
 * 0.02 seconds show the smoothed following.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "game/ride/CameraScript.h"

namespace skarvel {
namespace {

class LevelCamera : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Screen::SetSize(1920, 1080);
        body = Object::Create("chassis");
        Object* cam = Object::Create("Main Camera");
        script = cam->AddComponent<CameraScript>();
        script->player = Ref<Object>(body);
        script->endPosition = {100, 4, 0};
        sky = Object::Create("sky_texture");
    }
    Object* body = nullptr;
    Object* sky = nullptr;
    CameraScript* script = nullptr;
};

TEST_F(LevelCamera, SixteenByNineStartsBetweenItsTwoPlacements) {
    Engine::Frame(0.0);
    Camera* cam = script->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(Camera::main(), cam);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 25.0f);
    // One minus the aspect: 1 - 1920 / 1080 = -0.7778.
    EXPECT_NEAR(script->aspectOffset, -0.7778f, 1e-4f);
    // About 22 percent of the way from A to B, that is 78 percent of the way back from B.
    Vector3 a = script->cameraPosA, b = script->cameraPosB;
    float share = (b.z - script->offset.z) / (b.z - a.z);
    EXPECT_NEAR(share, 0.778f, 1e-3f);
    // The chassis stands at the origin, so the camera's position is the offset itself.
    EXPECT_NEAR(glm::length(script->transform().position() - script->offset), 0.0f, 1e-4f);
    Vector3 e = script->transform().eulerAngles();
    EXPECT_NEAR(e.x, 5.5f, 1e-3f);
    // A turn of -11 degrees, read back in the range 0 to 360.
    EXPECT_NEAR(e.y, 349.0f, 1e-3f);
    EXPECT_NEAR(sky->transform().localScale().x, 2.4f + 2.2f * 0.7778f, 1e-3f);
}

// The smoothing time shrinks as the lag grows, from 0.075 at no lag to 0.05 at 1 unit and 0.015 at
// 10.
TEST_F(LevelCamera, CatchesUpFasterTheFartherItLags) {
    EXPECT_NEAR(CameraScript::SmoothTimes({10, 0, 0}).x, 0.015f, 1e-6f);
    EXPECT_NEAR(CameraScript::SmoothTimes({1, 0, 0}).x, 0.05f, 1e-6f);
    EXPECT_NEAR(CameraScript::SmoothTimes({0, 0, 0}).y, 0.075f, 1e-6f);
    // A step from rest never passes its target, and a short time moves further.
    float slow = CameraScript::SmoothStep(0, 10, 0.05f, 0.02f);
    float fast = CameraScript::SmoothStep(0, 10, 0.015f, 0.02f);
    EXPECT_GT(slow, 0);
    EXPECT_GT(fast, slow);
    EXPECT_LE(fast, 10);
    EXPECT_EQ(CameraScript::SmoothStep(3, 3, 0.05f, 0.02f), 3);
}

TEST_F(LevelCamera, StopsAtTheFinishAndRisesAboveItOnceFinished) {
    Engine::Frame(0.0);
    // Far past the end position's x of 100, where the camera must stop following.
    body->transform().SetPosition({200, 1, 0});
    for (int i = 0; i < 200; ++i) Engine::Frame(0.02);
    Vector3 p = script->transform().position();
    EXPECT_NEAR(p.x, 100.0f, 1e-2f);
    EXPECT_NEAR(p.y, 1.0f + script->offset.y, 1e-2f);
    script->finished = true;
    for (int i = 0; i < 200; ++i) Engine::Frame(0.02);
    p = script->transform().position();
    EXPECT_NEAR(p.x, 100.0f, 1e-2f);
    // Two units above the end position's y of 4; the chassis height no longer counts.
    EXPECT_NEAR(p.y, 6.0f, 1e-2f);
    EXPECT_NEAR(p.z, script->offset.z, 0.05f);  // z eases in slowly, from rest each step
}

TEST_F(LevelCamera, PullsBackWhileLaggingBehindAFastVehicle) {
    Engine::Frame(0.0);
    float rest = script->transform().position().z;
    float farthest = rest;
    for (int i = 0; i < 60; ++i) {
        // The last step reaches x = 35.4, well short of the finish at 100, so the stop there plays
        // no part.
        body->transform().SetPosition({float(i) * 0.6f, 0, 0});  // 30 units a second
        Engine::Frame(0.02);
        // The camera sits at negative z, so a smaller z is farther back, and the limit below is
        // one and a half times the resting distance.
        farthest = std::min(farthest, script->transform().position().z);
    }
    EXPECT_LT(farthest, rest - 0.5f);
    EXPECT_GE(farthest, rest * 1.5f - 1e-3f);
}

TEST_F(LevelCamera, OrthographicSizeFollowsTheAspect) {
    script->perspective = false;
    Screen::SetSize(1024, 768);
    Engine::Frame(0.0);
    Camera* cam = script->GetComponent<Camera>();
    EXPECT_TRUE(cam->orthographic);
    // At 4:3 this is -0.3333 * 3.5 + 4 = 2.8333.
    EXPECT_NEAR(cam->orthographicSize, (1.0f - 4.0f / 3.0f) * 3.5f + 4.0f, 1e-5f);
    EXPECT_EQ(script->offset, Vector3(0, 0, 0));
}

}  // namespace
}  // namespace skarvel
