/*
 * Checks coroutines that run on a component: when each kind of wait resumes, what stops a routine,
 * and how nested routines, scene loads and predicates behave. A routine runs at once up to its
 * first wait, and later frames resume it. Routines report through the journal or through pointers
 * to locals of the test, so those variables must outlive the routine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace skarvel;

namespace {

std::vector<std::string> journal;

// Marks the phases of a frame in the journal, so the points where a routine resumes can be read
// relative to them.
struct Host : Component {
    void Update() override { journal.push_back("Update"); }
    void LateUpdate() override { journal.push_back("LateUpdate"); }
};

struct RoutineTest : ::testing::Test {
    Host* host = nullptr;
    void SetUp() override {
        Engine::Reset();
        journal.clear();
        host = Object::Create("host")->AddComponent<Host>();
    }
};

Routine Steps() {
    journal.push_back("begin");
    co_await NextFrame{};
    journal.push_back("next frame");
    co_await EndOfFrame{};
    journal.push_back("end of frame");
}

TEST_F(RoutineTest, NextFrameResumesAfterUpdatesAndEndOfFrameAfterLateUpdate) {
    host->StartRoutine(Steps());
    EXPECT_EQ(journal, std::vector<std::string>{"begin"});  // runs at once up to the first wait
    journal.clear();
    // Started between frames: the next frame to run is the one it waits for.
    Engine::Frame(0.02);
    // The routine has ended by now; this frame shows that nothing resumes it again.
    Engine::Frame(0.02);
    std::vector<std::string> expected = {"Update", "next frame", "LateUpdate", "end of frame", "Update", "LateUpdate"};
    EXPECT_EQ(journal, expected);
}

Routine Timer(float seconds, bool real, bool* done) {
    if (real) {
        co_await WaitRealtime{seconds};
    } else {
        co_await WaitSeconds{seconds};
    }
    *done = true;
}

TEST_F(RoutineTest, GameTimeWaitsStopUnderTimeScaleZeroRealTimeWaitsDoNot) {
    bool game = false, real = false;
    host->StartRoutine(Timer(0.5f, false, &game));
    host->StartRoutine(Timer(0.5f, true, &real));
    // Both waits are already pending when game time stops. The 60 frames then add 1 s of real
    // time, enough for only one of them.
    Time::SetTimeScale(0);
    Engine::RunFrames(60, 1.0 / 60);
    EXPECT_FALSE(game);
    EXPECT_TRUE(real);
    Time::SetTimeScale(1);
    // 29 frames make about 0.483 s of game time, just short of the 0.5 s wait. The two frames
    // after them bring it to about 0.517 s.
    Engine::RunFrames(29, 1.0 / 60);
    EXPECT_FALSE(game);
    Engine::RunFrames(2, 1.0 / 60);
    EXPECT_TRUE(game);
}

// Never ends by itself, so it only stops counting when something outside stops it.
Routine Forever(int* ticks) {
    for (;;) {
        ++*ticks;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTest, RoutinesStopOnDestroyDeactivationAndRequest) {
    int a = 0, b = 0, c = 0;
    auto* other = Object::Create("other")->AddComponent<Host>();
    auto* third = Object::Create("third")->AddComponent<Host>();
    host->StartRoutine(Forever(&a));
    other->StartRoutine(Forever(&b));
    RoutineId id = third->StartRoutine(Forever(&c));
    Engine::RunFrames(2, 0.02);
    // One tick came from starting the routine, then one from each of the two frames.
    EXPECT_EQ(a, 3);
    // Destruction waits for the end of the next frame, which leaves this routine one more tick.
    // Deactivating and stopping, as below, work at once.
    Destroy(host->object());
    other->object()->SetActive(false);
    third->StopRoutine(id);
    Engine::RunFrames(3, 0.02);
    EXPECT_EQ(a, 4);  // resumed once more in the frame it was destroyed at the end of
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 3);
    // Deactivation ended the routine rather than pausing it, so it has to be started again if it
    // is still wanted.
    other->object()->SetActive(true);  // a stopped routine does not come back
    Engine::RunFrames(2, 0.02);
    EXPECT_EQ(b, 3);
}

Routine Child(int* n) {
    co_await NextFrame{};
    ++*n;
    throw std::runtime_error("boom");
}

Routine Parent(int* n, bool* caught) {
    try {
        // The child's exception surfaces here, in the parent, after the child has raised n to 1.
        co_await Child(n);
    } catch (const std::exception&) {
        *caught = true;
    }
    // Placed after the handler because a coroutine can't wait inside a catch block. Resuming from
    // here shows that the parent carries on after the error and raises n to 2.
    co_await NextFrame{};
    ++*n;
}

TEST_F(RoutineTest, NestedRoutinesRunInsideTheirParentAndPassErrorsUp) {
    int n = 0;
    bool caught = false;
    host->StartRoutine(Parent(&n, &caught));
    Engine::RunFrames(3, 0.02);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(caught);
}

Routine AwaitLoad(std::string* seen) {
    AsyncOperation op = SceneManager::LoadSceneAsync("Extra", LoadSceneMode::Additive);
    // Read before waiting, to show that the operation hasn't finished when the call returns.
    float before = op.progress();
    co_await op;
    *seen = std::to_string(before) + " " + std::to_string(op.progress()) + " " +
            std::to_string(SceneManager::sceneCount());
}

TEST_F(RoutineTest, AwaitingASceneLoad) {
    // The scene is built by a function, so this test needs no content file.
    SceneManager::RegisterScene("Extra", [](Scene&) { Object::Create("extra"); });
    DontDestroyOnLoad(host->object());
    std::string seen;
    host->StartRoutine(AwaitLoad(&seen));
    Engine::Frame(0.02);
    // One frame isn't enough: the routine is still waiting and has written nothing. It resumes
    // during the second frame with progress at 1.
    EXPECT_EQ(seen, "");
    Engine::Frame(0.02);
    EXPECT_EQ(seen, "0.000000 1.000000 2");
    EXPECT_NE(Object::Find("extra"), nullptr);
}

}  // namespace

namespace {

// A wait's predicate copy is released once, whether the wait is over at once, after a few
// frames, or never because the routine is dropped while it waits (a double release crashed).
// The predicate here is big enough to live on the heap inside the wait.
Routine WaitOnCount(int frames, bool negate, int* resumed) {
    // Lives in the coroutine's frame, so pointers to it stay valid while the routine is suspended.
    int seen = 0;
    int *a = &seen, *b = &seen, *c = &seen;
    if (negate) {
        co_await WaitWhile{[a, b, c, frames] { return (*a)++ + 0 * (*b + *c) < frames - 1; }};
    } else {
        co_await WaitUntil{[a, b, c, frames] { return ++*a + 0 * (*b + *c) >= frames; }};
    }
    ++*resumed;
}

TEST_F(RoutineTest, AWaitsPredicateIsReleasedOnce) {
    // 1 stands for a wait that is over on its first check, 3 for one that takes several. Each is
    // tried with both kinds of wait.
    for (int frames : {1, 3}) {
        for (bool negate : {false, true}) {
            int resumed = 0;
            host->StartRoutine(WaitOnCount(frames, negate, &resumed));
            for (int i = 0; i < 4; ++i) Engine::Frame(0.02);
            // Exactly 1 also catches a routine that is resumed again after it has finished.
            EXPECT_EQ(resumed, 1) << frames << " " << negate;
        }
    }
    int resumed = 0;
    host->StartRoutine(WaitOnCount(100, false, &resumed));
    Engine::Frame(0.02);
    // The count of 100 is far off, so this drops the routine while its wait still holds the
    // predicate. The routine's remaining code must not run.
    Engine::Reset();
    EXPECT_EQ(resumed, 0);
}

}  // namespace
