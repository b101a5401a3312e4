/*
 * Feeds made-up key, mouse, gamepad and touch input to the engine and checks what game code sees
 * frame by frame. Injected events wait in a queue until Engine::Frame starts, so each test
 * injects, runs a frame and then queries. Down and up states belong to a single frame, while held
 * state lasts until a release arrives. KeyWatcher polls from Update, to confirm that components
 * see the same as the tests do.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"

namespace skarvel {
namespace {

// Adds up the polled bools as 0 or 1, so each total is the number of frames in which that query
// was true.
struct KeyWatcher : Component {
    int downs = 0, ups = 0, heldFrames = 0;
    void Update() override {
        downs += Input::GetKeyDown(KeyCode::RightArrow);
        ups += Input::GetKeyUp(KeyCode::RightArrow);
        heldFrames += Input::GetKey(KeyCode::RightArrow);
    }
};

class InputState : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
};

TEST_F(InputState, KeyPressedHeldAndReleasedAsEveryComponentSeesThem) {
    auto* w = Object::Create("w")->AddComponent<KeyWatcher>();
    Input::InjectKey(KeyCode::RightArrow, true);
    EXPECT_FALSE(Input::GetKey(KeyCode::RightArrow));  // queued until the next frame starts
    Engine::Frame(0.02);
    EXPECT_EQ(w->downs, 1);
    Input::InjectKey(KeyCode::RightArrow, true);  // a repeat does not press again
    Engine::RunFrames(3, 0.02);
    EXPECT_EQ(w->downs, 1);
    // One frame from the first press plus the three just run. The frame of the release adds none,
    // so the total is still 4 below.
    EXPECT_EQ(w->heldFrames, 4);
    Input::InjectKey(KeyCode::RightArrow, false);
    Engine::Frame(0.02);
    EXPECT_EQ(w->ups, 1);
    EXPECT_EQ(w->heldFrames, 4);

    // A tap inside one frame is seen as pressed and released in that frame.
    Input::InjectKey(KeyCode::RightArrow, true);
    Input::InjectKey(KeyCode::RightArrow, false);
    Engine::Frame(0.02);
    EXPECT_EQ(w->downs, 2);
    EXPECT_EQ(w->ups, 2);
    EXPECT_FALSE(Input::GetKey(KeyCode::RightArrow));
}

TEST_F(InputState, AGamepadStickOrHatPressesTheArrowKeys) {
    auto* w = Object::Create("w")->AddComponent<KeyWatcher>();
    struct Step {
        int source;
        float x, y;
        bool right, up;
    };
    // Steps build on each other, since a source keeps its last direction until it is injected
    // again. An x of 0.6 presses, 0.4 still holds and 0.2 lets go, so the release point lies below
    // the press point. In the fourth step the stick still holds up while the d-pad adds right; in
    // the fifth the stick centres and only the d-pad's right remains.
    const Step steps[] = {
        {0, 0.6f, 0.0f, true, false},
        {0, 0.4f, 0.1f, true, false},   // still past the release point: held, not pressed again
        {0, 0.2f, 0.7f, false, true},   // the stick turns up
        {1, 1.0f, 0.0f, true, true},    // the d-pad, a source of its own
        {0, 0.0f, 0.0f, true, false},
        {1, 0.0f, 0.0f, false, false},
    };
    for (const Step& s : steps) {
        Input::InjectGamepadDirection(s.source, s.x, s.y);
        Engine::Frame(0.02);
        EXPECT_EQ(Input::GetKey(KeyCode::RightArrow), s.right) << s.x << "," << s.y;
        EXPECT_EQ(Input::GetKey(KeyCode::UpArrow), s.up) << s.x << "," << s.y;
        EXPECT_FALSE(Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::DownArrow));
    }
    // The first and fourth steps press right; the second only holds it.
    EXPECT_EQ(w->downs, 2) << "one press from the stick, one from the d-pad";
}

TEST_F(InputState, ReleaseAllLetsGoOfKeysButtonsAndFingers) {
    Input::InjectKey(KeyCode::LeftShift, true);
    Input::InjectMouseButton(0, true, {10, 20});
    Input::InjectTouch(3, TouchPhase::Began, {100, 50});
    Engine::Frame(0.02);
    EXPECT_TRUE(Input::GetKey(KeyCode::LeftShift));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    ASSERT_EQ(Input::touchCount(), 1);
    // One event comes from the mouse button and one from the finger.
    EXPECT_EQ(Input::pointerEvents().size(), 2u);
    Input::ReleaseAll();
    Engine::Frame(0.02);
    EXPECT_FALSE(Input::GetKey(KeyCode::LeftShift));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::LeftShift));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // A cancelled touch stays listed for one frame, so that game code can see the Canceled phase,
    // and is gone in the next.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    Engine::Frame(0.02);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputState, TouchesMoveAndEndAsPointerEvents) {
    Input::InjectTouch(1, TouchPhase::Began, {10, 10});
    Engine::Frame(0.02);
    // The argument is an index into the current touches, not the finger id, which is 1 here.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Engine::Frame(0.02);
    // With no new event the finger counts as resting, so Began lasts one frame only.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::InjectTouch(1, TouchPhase::Moved, {15, 12});
    Engine::Frame(0.02);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(5, 2));
    Input::InjectTouch(1, TouchPhase::Ended, {15, 12});
    Input::InjectTouch(9, TouchPhase::Moved, {1, 1});  // unknown finger: ignored
    Engine::Frame(0.02);
    // Just the lift of finger 1; the move of the unknown finger 9 adds no event.
    ASSERT_EQ(Input::pointerEvents().size(), 1u);
    EXPECT_EQ(Input::pointerEvents()[0].phase, PointerPhase::Up);
    EXPECT_EQ(KeyFromName(KeyName(KeyCode::JoystickButton0)), KeyCode::JoystickButton0);
}

}  // namespace
}  // namespace skarvel
