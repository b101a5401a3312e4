/*
 * Pins down when the engine calls component hooks and when objects appear, switch off and die. The
 * tests drive the engine by hand, one frame at a time with a chosen length, so results don't
 * depend on the clock. Recording components append their hook calls to one shared journal, which
 * is compared as a whole, so a missing, extra or misplaced call fails. Where only the number of
 * calls matters, a counting component is used instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

using namespace skarvel;

namespace {

// Shared by all recorders, so calls from different components end up in one order. The fixture
// empties it before each test.
std::vector<std::string> journal;

class Recorder : public Component {
public:
    // Put in front of each hook name, which tells two recorders in the same journal apart.
    std::string tag;
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    void Awake() override { journal.push_back(tag + ".Awake"); }
    void OnEnable() override { journal.push_back(tag + ".OnEnable"); }
    void Start() override { journal.push_back(tag + ".Start"); }
    void FixedUpdate() override { journal.push_back(tag + ".FixedUpdate"); }
    void Update() override { journal.push_back(tag + ".Update"); }
    void LateUpdate() override { journal.push_back(tag + ".LateUpdate"); }
    void OnDisable() override { journal.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { journal.push_back(tag + ".OnDestroy"); }
};

class Counter : public Component {
public:
    int updates = 0, fixed = 0, starts = 0;
    void Start() override { ++starts; }
    void Update() override { ++updates; }
    void FixedUpdate() override { ++fixed; }
};

struct LifecycleTest : ::testing::Test {
    void SetUp() override {
        // The engine's state is global; without the reset, objects and time scale would leak from
        // one test into the next.
        Engine::Reset();
        journal.clear();
    }
};

TEST_F(LifecycleTest, HookOrderAcrossOneFrameWithTwoComponents) {
    auto* o = Object::Create("a");
    o->AddComponent<Recorder>("a");
    o->AddComponent<Recorder>("b");
    // A frame of 0.02 s holds exactly one fixed step.
    Engine::Frame(0.02);
    // Awake and OnEnable run as a pair while each component is added. Start waits for the frame
    // and runs for both components before the first fixed step; after that each phase finishes for
    // all components before the next begins.
    std::vector<std::string> expected = {
        "a.Awake",       "a.OnEnable",     "b.Awake",      "b.OnEnable",  "a.Start",
        "b.Start",       "a.FixedUpdate",  "b.FixedUpdate", "a.Update",   "b.Update",
        "a.LateUpdate",  "b.LateUpdate",
    };
    EXPECT_EQ(journal, expected);
}

TEST_F(LifecycleTest, FixedStepsPerFrameFollowTimeScale) {
    struct Case { float scale; int frames; double dt; int64_t steps; };
    // The steps follow scaled time at 0.02 s each. For example 100 frames of 0.02 s at scale 0.5
    // make 1 s of game time, so 50 steps, and 60 frames of 1/60 s at full scale also make 50. At
    // scale 0 no step runs.
    for (Case c : {Case{1.0f, 50, 0.02, 50}, Case{0.5f, 100, 0.02, 50}, Case{0.0f, 60, 1.0 / 60, 0},
                   Case{1.0f, 60, 1.0 / 60, 50}}) {
        // Each case needs its own reset, because the step count is kept by the engine and would
        // add up over the cases.
        Engine::Reset();
        Time::SetTimeScale(c.scale);
        auto* counter = Object::Create("c")->AddComponent<Counter>();
        Engine::RunFrames(c.frames, c.dt);
        EXPECT_EQ(Engine::fixedStepCount(), c.steps) << "scale " << c.scale;
        EXPECT_EQ(counter->fixed, c.steps);
        // Update runs once per frame whatever the scale, even when game time stands still.
        EXPECT_EQ(counter->updates, c.frames);
    }
}

TEST_F(LifecycleTest, StartRunsOnceBeforeFirstUpdateOnlyWhenEnabled) {
    auto* o = Object::Create("a");
    auto* c = o->AddComponent<Counter>();
    // Disabled before any frame has run, so Start is still due when it is enabled later.
    c->SetEnabled(false);
    Engine::RunFrames(3, 0.02);
    EXPECT_EQ(c->starts, 0);
    EXPECT_EQ(c->updates, 0);
    c->SetEnabled(true);
    Engine::RunFrames(3, 0.02);
    EXPECT_EQ(c->starts, 1);
    EXPECT_EQ(c->updates, 3);
    // Switching off and on again must not bring Start back.
    c->SetEnabled(false);
    c->SetEnabled(true);
    Engine::Frame(0.02);
    EXPECT_EQ(c->starts, 1);
}

TEST_F(LifecycleTest, ParentActivationDrivesChildEnableDisable) {
    auto* parent = Object::Create("p");
    auto* child = Object::Create("c", &parent->transform());
    child->AddComponent<Recorder>("c");
    // Drops the Awake and OnEnable calls made while the component was added.
    journal.clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    // The child is already inactive through its parent, so clearing its own flag changes nothing
    // it could notice. It comes back only when both flags are set, which is why the journal holds
    // a single pair.
    child->SetActive(false);
    parent->SetActive(true);  // child stays inactive: nothing happens
    child->SetActive(true);
    std::vector<std::string> expected = {"c.OnDisable", "c.OnEnable"};
    EXPECT_EQ(journal, expected);
}

TEST_F(LifecycleTest, AwakeWaitsForFirstActivation) {
    auto* parent = Object::Create("p");
    // Components added below an inactive parent stay asleep; Awake runs on the first activation,
    // directly before OnEnable.
    parent->SetActive(false);
    auto* child = Object::Create("c", &parent->transform());
    child->AddComponent<Recorder>("c");
    EXPECT_TRUE(journal.empty());
    parent->SetActive(true);
    std::vector<std::string> expected = {"c.Awake", "c.OnEnable"};
    EXPECT_EQ(journal, expected);
}

TEST_F(LifecycleTest, DestroyTakesEffectAtEndOfFrame) {
    auto* o = Object::Create("a");
    auto* child = Object::Create("child", &o->transform());
    child->AddComponent<Recorder>("c");
    Ref<Object> ref(o);
    Engine::Frame(0.02);
    journal.clear();
    // Only marks the object. The whole next frame still runs its hooks and those of its child, and
    // OnDisable and OnDestroy come after LateUpdate.
    Destroy(o);
    EXPECT_TRUE(ref);  // still there until the frame ends
    EXPECT_EQ(Object::Find("a"), o);
    Engine::Frame(0.02);
    EXPECT_FALSE(ref);
    EXPECT_EQ(Object::Find("a"), nullptr);
    std::vector<std::string> expected = {"c.FixedUpdate", "c.Update", "c.LateUpdate", "c.OnDisable", "c.OnDestroy"};
    EXPECT_EQ(journal, expected);
}

TEST_F(LifecycleTest, DestroyWithDelayAndImmediate) {
    Ref<Object> delayed(Object::Create("d"));
    Destroy(delayed.get(), 0.5f);
    Engine::RunFrames(24, 0.02);  // 0.48 s
    EXPECT_TRUE(delayed);
    // Brings the total to 0.52 s, past the delay of 0.5 s.
    Engine::RunFrames(2, 0.02);
    EXPECT_FALSE(delayed);

    auto* o = Object::Create("i");
    auto* r = o->AddComponent<Recorder>("i");
    Ref<Component> rr(r);
    journal.clear();
    // Takes effect inside the call, without a frame, and removes just the component; its object
    // stays.
    DestroyImmediate(r);
    EXPECT_FALSE(rr);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    std::vector<std::string> expected = {"i.OnDisable", "i.OnDestroy"};
    EXPECT_EQ(journal, expected);
}

TEST_F(LifecycleTest, DestroyFromOwnUpdateIsSafe) {
    struct SelfDestruct : Component {
        void Update() override {
            // Both kinds of destruction hit the object while its own hook is running. The
            // component has to stay readable until the hook returns, and the object must be gone
            // after the frame.
            Destroy(object());
            DestroyImmediate(object());
            name();  // still readable during this frame
        }
    };
    Ref<Object> o(Object::Create("s"));
    o->AddComponent<SelfDestruct>();
    Engine::Frame(0.02);
    EXPECT_FALSE(o);
}

TEST_F(LifecycleTest, LookupsByTypeNameTagAndHierarchy) {
    auto* root = Object::Create("root");
    auto* mid = Object::Create("mid", &root->transform());
    auto* leaf = Object::Create("leaf", &mid->transform());
    leaf->tag = "Player";
    auto* c = leaf->AddComponent<Counter>();
    EXPECT_EQ(root->GetComponentInChildren<Counter>(), c);
    EXPECT_EQ(leaf->GetComponentInParent<Counter>(), c);
    EXPECT_EQ(Object::Find("root/mid/leaf"), leaf);
    EXPECT_EQ(Object::FindWithTag("Player"), leaf);
    EXPECT_EQ(FindObjectOfType<Counter>(), c);
    // The leaf's own flag stays set, but it is now inactive through its parent, so the default
    // lookups skip it. Those given true still find it.
    mid->SetActive(false);
    EXPECT_EQ(FindObjectOfType<Counter>(), nullptr);
    EXPECT_EQ(FindObjectOfType<Counter>(true), c);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(true), c);
    // The lookup by name skips inactive objects, while the path search from a transform in the
    // next line finds them.
    EXPECT_EQ(Object::Find("leaf"), nullptr);
    EXPECT_EQ(root->transform().Find("mid/leaf"), &leaf->transform());
}

TEST_F(LifecycleTest, RefExpiresWithItsTarget) {
    auto* o = Object::Create("a");
    Ref<Counter> c(o->AddComponent<Counter>());
    // A reference to the base type made from a derived one must follow the same target and expire
    // with it.
    Ref<Component> base = c;
    EXPECT_TRUE(c);
    EXPECT_EQ(base.get(), c.get());
    Destroy(o);
    Engine::Frame(0.02);
    EXPECT_FALSE(c);
    EXPECT_FALSE(base);
    EXPECT_TRUE(c == nullptr);
}

}  // namespace
