#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/Animator.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "game/objects/AnimationEventListener.h"
#include "tests/testkit/Scratch.h"

namespace skarvel {

// A component with one field of every animatable kind, and event handlers that keep a log.
struct Probe : Component, AnimationTarget {
    struct Inner {
        float depth = 0;
        template <class V> void Fields(V& v) { v("depth", depth); }
    };
    float level = 0;
    int32_t count = 0;
    bool flag = false;
    Vector2 offset{0, 0};
    Color tint{1, 1, 1, 1};
    Inner inner;
    std::vector<std::string> log;
    int notified = 0;

    template <class V> void Fields(V& v) {
        v("level", level);
        v("count", count);
        v("flag", flag);
        v("offset", offset);
        v("tint", tint);
        v("inner", inner);
    }
    void OnAnimatedFieldsChanged() override { ++notified; }
    void Mark() { log.push_back("Mark@" + std::to_string(Time::unscaledTime())); }
    void Say(const std::string& s) { log.push_back("Say:" + s); }
    void Hide() {
        log.push_back("Hide");
        object()->SetActive(false);
    }
    void Vanish() { DestroyImmediate(object()); }
    void Jump() {
        log.push_back("Jump");
        GetComponent<Animator>()->Play("b", 0);
    }
};
SKARVEL_COMPONENT(Probe)
SKARVEL_ANIMATION_EVENT(Probe, Mark)
SKARVEL_ANIMATION_EVENT(Probe, Say)
SKARVEL_ANIMATION_EVENT(Probe, Jump)
SKARVEL_ANIMATION_EVENT(Probe, Hide)
SKARVEL_ANIMATION_EVENT(Probe, Vanish)

namespace {

namespace fs = std::filesystem;

AnimationCurve Curve(std::string path, std::string type, std::string property, std::vector<Keyframe> keys) {
    return {std::move(path), std::move(type), std::move(property), std::move(keys)};
}
Keyframe Key(float t, float v, const char* mode = "") { return {t, v, 0, 0, mode}; }
AnimationEvent Event(float t, std::string function, std::string s = {}) { return {t, std::move(function), 0, 0, std::move(s)}; }

struct AnimatorTest : ::testing::Test {
    int next = 0;
    void SetUp() override { Engine::Reset(); }

    AnimationClip* Clip(float length, bool loop, std::vector<AnimationCurve> curves = {},
                        std::vector<AnimationEvent> events = {}) {
        auto c = std::make_unique<AnimationClip>();
        c->length = length;
        c->loop = loop;
        c->curves = std::move(curves);
        c->events = std::move(events);
        AnimationClip* raw = c.get();
        Resources::Add("Test/clip" + std::to_string(next++), std::move(c));
        return raw;
    }
    // states: name -> clip; transitions as given.
    AnimatorController* Controller(std::vector<AnimatorParameter> params,
                                   std::vector<std::pair<std::string, AnimationClip*>> states,
                                   std::vector<AnimatorTransition> transitions) {
        auto c = std::make_unique<AnimatorController>();
        c->parameters = std::move(params);
        for (auto& [n, clip] : states) c->states.push_back({n, Ref<AnimationClip>(clip), 1, "", ""});
        c->transitions = std::move(transitions);
        AnimatorController* raw = c.get();
        Resources::Add("Test/controller" + std::to_string(next++), std::move(c));
        return raw;
    }
    static AnimatorTransition On(std::string from, std::string to, std::vector<AnimatorCondition> conds) {
        AnimatorTransition t;
        t.from = std::move(from);
        t.to = std::move(to);
        t.conditions = std::move(conds);
        return t;
    }
    static AnimatorTransition AtExit(std::string from, std::string to, float exitTime,
                                     std::vector<AnimatorCondition> conds = {}) {
        AnimatorTransition t = On(std::move(from), std::move(to), std::move(conds));
        t.hasExitTime = true;
        t.exitTime = exitTime;
        return t;
    }
    Animator* Make(AnimatorController* c, Object** out = nullptr) {
        Object* o = Object::Create("animated");
        o->AddComponent<Probe>();
        auto* a = o->AddComponent<Animator>();
        a->SetController(c);
        if (out) *out = o;
        return a;
    }
    static std::string State(Animator* a) { return std::string(a->GetCurrentStateInfo().name); }
};

TEST_F(AnimatorTest, TriggerIsTakenOnceAndConsumed) {
    AnimationClip* idle = Clip(1, true);
    AnimationClip* hit = Clip(0.5f, false);
    auto* c = Controller({{"Hit", "trigger", 0}}, {{"idle", idle}, {"hit", hit}},
                         {On("idle", "hit", {{"Hit", "if", 0}}), AtExit("hit", "idle", 1)});
    Animator* a = Make(c);
    Engine::Frame(0.1);
    EXPECT_EQ(State(a), "idle");

    a->SetTrigger("Hit");
    EXPECT_TRUE(a->GetTrigger("Hit"));
    Engine::Frame(0.1);
    EXPECT_EQ(State(a), "hit");
    EXPECT_FALSE(a->GetTrigger("Hit"));

    // Set while no transition of the current state uses it: it waits until one takes it.
    a->SetTrigger("Hit");
    Engine::RunFrames(6, 0.1);
    EXPECT_EQ(State(a), "hit") << "left idle again at once with the waiting trigger";
    EXPECT_FALSE(a->GetTrigger("Hit"));
    Engine::RunFrames(6, 0.1);
    EXPECT_EQ(State(a), "idle") << "consumed trigger fired twice";

    a->SetTrigger("Hit");
    a->ResetTrigger("Hit");
    Engine::Frame(0.1);
    EXPECT_EQ(State(a), "idle");
}

TEST_F(AnimatorTest, ExitTime) {
    // Non-looping: from the moment the time reaches it on.
    auto* c1 = Controller({}, {{"a", Clip(1, false)}, {"b", Clip(1, false)}}, {AtExit("a", "b", 0.5f)});
    Animator* a1 = Make(c1);
    Engine::RunFrames(4, 0.1);
    EXPECT_EQ(State(a1), "a");
    Engine::Frame(0.15);
    EXPECT_EQ(State(a1), "b");
    EXPECT_NEAR(a1->GetCurrentStateInfo().normalizedTime, 0, 1e-6) << "starts at the transition's offset";

    // Looping with exitTime < 1: met once per loop, so a condition that turns true after the point
    // waits for the next loop.
    auto* c2 = Controller({{"Go", "bool", 0}}, {{"a", Clip(1, true)}, {"b", Clip(1, false)}},
                          {AtExit("a", "b", 0.5f, {{"Go", "if", 0}})});
    Animator* a2 = Make(c2);
    Engine::RunFrames(7, 0.1);  // 0.7
    a2->SetBool("Go", true);
    Engine::RunFrames(7, 0.1);  // 1.4
    EXPECT_EQ(State(a2), "a");
    Engine::RunFrames(2, 0.1);  // 1.6
    EXPECT_EQ(State(a2), "b");
}

TEST_F(AnimatorTest, ConditionModes) {
    struct Case {
        const char* type;
        const char* mode;
        float threshold;
        float value;
        bool taken;
    };
    const Case cases[] = {
        {"bool", "if", 0, 1, true},        {"bool", "if", 0, 0, false},       {"bool", "ifNot", 0, 0, true},
        {"bool", "ifNot", 0, 1, false},    {"float", "greater", 0.5f, 0.6f, true},
        {"float", "greater", 0.5f, 0.5f, false}, {"float", "less", 0.5f, 0.4f, true},
        {"float", "less", 0.5f, 0.5f, false},    {"int", "equals", 3, 3, true},
        {"int", "equals", 3, 2, false},    {"int", "notEqual", 3, 2, true},   {"int", "greater", 3, 4, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " " + k.mode + " " + std::to_string(k.value));
        auto* c = Controller({{"p", k.type, 0}}, {{"a", Clip(1, true)}, {"b", Clip(1, true)}},
                             {On("a", "b", {{"p", k.mode, k.threshold}})});
        Animator* a = Make(c);
        if (std::string(k.type) == "bool") a->SetBool("p", k.value != 0);
        else if (std::string(k.type) == "float") a->SetFloat("p", k.value);
        else a->SetInteger("p", int32_t(k.value));
        Engine::Frame(0.1);
        EXPECT_EQ(State(a), k.taken ? "b" : "a");
    }
}

TEST_F(AnimatorTest, AnyStateTransitionFromEveryStateButNotOntoItself) {
    auto* c = Controller({{"Hurt", "bool", 0}, {"Next", "trigger", 0}},
                         {{"a", Clip(1, true)}, {"b", Clip(1, true)}, {"hurt", Clip(1, true)}},
                         {On("*", "hurt", {{"Hurt", "if", 0}}), On("a", "b", {{"Next", "if", 0}}),
                          On("hurt", "a", {{"Hurt", "ifNot", 0}})});
    Animator* a = Make(c);
    a->SetBool("Hurt", true);
    Engine::Frame(0.1);
    EXPECT_EQ(State(a), "hurt");
    Engine::RunFrames(3, 0.1);
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0.3, 1e-5) << "restarted while its condition held";

    a->SetBool("Hurt", false);
    Engine::Frame(0.1);
    a->SetTrigger("Next");
    Engine::Frame(0.1);
    ASSERT_EQ(State(a), "b");
    a->SetBool("Hurt", true);
    Engine::Frame(0.1);
    EXPECT_EQ(State(a), "hurt");
}

TEST_F(AnimatorTest, EventsFireOncePerCrossing) {
    // Looping, one event at 0.25 and one at the start; small and very large unscaled steps.
    struct Case {
        double step;
        int frames;
        int marks;  // crossings of 0.25 within frames * step seconds
        int starts;  // the start (0, 1, 2, ...) including entering the state
    };
    const Case cases[] = {{0.1, 25, 3, 3}, {0.25, 10, 3, 3}, {2.5, 1, 3, 3}, {10.0, 1, 10, 11}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        Engine::Reset();
        auto* c = Controller({}, {{"loop", Clip(1, true, {}, {Event(0.25f, "Mark"), Event(0, "Say", "start")})}}, {});
        Object* o;
        Animator* a = Make(c, &o);
        a->updateMode = AnimatorUpdateMode::UnscaledTime;
        Engine::RunFrames(k.frames, k.step);
        auto& log = o->GetComponent<Probe>()->log;
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s.rfind("Mark", 0) == 0; }), k.marks);
        EXPECT_EQ(std::count(log.begin(), log.end(), "Say:start"), k.starts);
    }
}

TEST_F(AnimatorTest, EventAtTheEndOfAOneShotClipFiresOnceAndPlaySkipsEarlierEvents) {
    auto* clip = Clip(1, false, {}, {Event(0.25f, "Say", "early"), Event(0.75f, "Say", "late"), Event(1, "Say", "end")});
    auto* c = Controller({}, {{"once", clip}}, {});
    Object* o;
    Animator* a = Make(c, &o);
    auto& log = o->GetComponent<Probe>()->log;
    Engine::RunFrames(30, 0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"Say:early", "Say:late", "Say:end"}));

    log.clear();
    a->Play("once", 0.5f);
    Engine::RunFrames(10, 0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"Say:late", "Say:end"}));
}

TEST_F(AnimatorTest, HandlerThatSwitchesStateStopsTheRestOfTheOldStatesEvents) {
    auto* c = Controller({}, {{"a", Clip(1, false, {}, {Event(0.1f, "Jump"), Event(0.2f, "Say", "stale")})},
                              {"b", Clip(1, false, {}, {Event(0, "Say", "b")})}},
                         {});
    Object* o;
    Make(c, &o);
    Engine::Frame(0.3);  // both events of "a" fall in this step
    Engine::Frame(0.1);
    EXPECT_EQ(o->GetComponent<Probe>()->log, (std::vector<std::string>{"Jump", "Say:b"}));
}

TEST_F(AnimatorTest, HandlerThatDeactivatesOrDestroysTheObjectEndsTheStep) {
    auto* c = Controller({}, {{"a", Clip(1, false, {}, {Event(0.1f, "Hide"), Event(0.2f, "Say", "stale")})}}, {});
    Object* o;
    Make(c, &o);
    Engine::Frame(0.3);
    EXPECT_EQ(o->GetComponent<Probe>()->log, std::vector<std::string>{"Hide"});

    auto* d = Controller({}, {{"a", Clip(1, false, {}, {Event(0.1f, "Vanish"), Event(0.2f, "Say", "stale")})}}, {});
    Object* doomed;
    Make(d, &doomed);
    Ref<Object> ref(doomed);
    Engine::Frame(0.3);
    Engine::Frame(0.1);
    EXPECT_FALSE(ref);
}

TEST_F(AnimatorTest, EventReachesTheListenerWithItsNumber) {
    AnimationEvent e = Event(0.2f, "OnAnimationEvent");
    e.intParameter = 7;
    auto* c = Controller({}, {{"a", Clip(1, false, {}, {e})}}, {});
    Object* o;
    Make(c, &o);
    std::vector<int32_t> got;
    o->AddComponent<AnimationEventListener>()->onEvent.AddListener([&](int32_t tag) { got.push_back(tag); });
    Engine::RunFrames(5, 0.1);
    EXPECT_EQ(got, std::vector<int32_t>{7});
}

TEST_F(AnimatorTest, TimeScaleZeroStopsScaledAnimatorsOnly) {
    auto* clip = Clip(1, true, {Curve("", "Transform", "localPosition.x", {Key(0, 0), Key(1, 10)})});
    auto* c = Controller({}, {{"move", clip}}, {});
    Object *scaledObj, *unscaledObj;
    Make(c, &scaledObj);
    Make(c, &unscaledObj)->updateMode = AnimatorUpdateMode::UnscaledTime;
    Engine::RunFrames(2, 0.1);
    float scaledBefore = scaledObj->transform().localPosition().x;
    EXPECT_NEAR(scaledBefore, 2, 1e-4);

    Time::SetTimeScale(0);
    Engine::RunFrames(3, 0.1);
    EXPECT_FLOAT_EQ(scaledObj->transform().localPosition().x, scaledBefore);
    EXPECT_NEAR(unscaledObj->transform().localPosition().x, 5, 1e-4);
}

TEST_F(AnimatorTest, CurvesDriveFieldsTransformsAndActivity) {
    auto* clip = Clip(2, false,
                      {Curve("", "Probe", "level", {Key(0, 0), Key(2, 4)}),
                       Curve("", "Probe", "count", {Key(0, 0), Key(2, 10)}),
                       Curve("", "Probe", "flag", {Key(0, 0, "constant"), Key(1, 1)}),
                       Curve("", "Probe", "offset.y", {Key(0, 0), Key(2, -2)}),
                       Curve("", "Probe", "tint.a", {Key(0, 1), Key(2, 0)}),
                       Curve("", "Probe", "inner.depth", {Key(0, 0), Key(2, 8)}),
                       Curve("panel", "Object", "active", {Key(0, 1, "constant"), Key(1, 0)}),
                       Curve("panel/bg", "Transform", "localEulerAngles.z", {Key(0, 0), Key(2, 180)}),
                       Curve("panel/bg", "Transform", "localScale.x", {Key(0, 1), Key(2, 3)}),
                       Curve("", "Probe", "missing", {Key(0, 0)}),
                       Curve("late", "Transform", "localPosition.x", {Key(0, 5)})});
    auto* c = Controller({}, {{"show", clip}}, {});
    Object* o;
    Animator* a = Make(c, &o);
    Object* panel = Object::Create("panel", &o->transform());
    Object* bg = Object::Create("bg", &panel->transform());  // built after the animator was given its controller
    Probe* p = o->GetComponent<Probe>();

    Engine::RunFrames(5, 0.1);  // 0.5 s
    EXPECT_NEAR(p->level, 1, 1e-4);
    EXPECT_EQ(p->count, 3);  // 2.5 rounded away from zero
    EXPECT_FALSE(p->flag);
    EXPECT_NEAR(p->offset.y, -0.5f, 1e-4);
    EXPECT_NEAR(p->tint.a, 0.75f, 1e-4);
    EXPECT_NEAR(p->inner.depth, 2, 1e-4);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_NEAR(bg->transform().localScale().x, 1.5f, 1e-4);
    EXPECT_GT(p->notified, 0);

    Engine::RunFrames(10, 0.1);  // 1.5 s
    EXPECT_TRUE(p->flag);
    EXPECT_FALSE(panel->activeSelf());
    // Past 90 degrees the angle keeps growing instead of folding back.
    EXPECT_NEAR(bg->transform().localEulerAngles().z, 135, 1e-2);
    Engine::RunFrames(10, 0.1);  // clamped at the end
    EXPECT_NEAR(bg->transform().localEulerAngles().z, 180, 1e-2);
    EXPECT_NEAR(p->level, 4, 1e-4);

    // Objects that appear once the animator runs are picked up by Rebind.
    Object* late = Object::Create("late", &o->transform());
    Engine::Frame(0.1);
    EXPECT_EQ(late->transform().localPosition().x, 0);
    a->Rebind();
    Engine::Frame(0.1);
    EXPECT_EQ(late->transform().localPosition().x, 5);
}

TEST(AnimationCurveTest, Interpolation) {
    AnimationCurve c = Curve("", "", "", {Key(0, 0, "linear"), Key(1, 1, "constant"), Key(2, 2, "smooth"), Key(3, 3)});
    c.Prepare();
    struct Case { float t, v; };
    const Case cases[] = {{-1, 0}, {0.5f, 0.5f}, {1.5f, 1}, {2.25f, 2.15625f}, {2.5f, 2.5f}, {4, 3}};
    for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.v, 1e-5) << k.t;

    // Automatic tangents follow the neighbours and stay flat at a turning point (no overshoot).
    AnimationCurve a = Curve("", "", "", {Key(0, 0, "auto"), Key(1, 1, "auto"), Key(2, 2, "auto"), Key(3, 0, "auto")});
    a.Prepare();
    EXPECT_NEAR(a.keys[1].outTangent, 1, 1e-6);
    EXPECT_EQ(a.keys[2].outTangent, 0);
    for (float t = 2; t <= 3; t += 0.05f) EXPECT_LE(a.Evaluate(t), 2.0f + 1e-6f) << t;
}

TEST_F(AnimatorTest, DeactivatingResetsDisablingPauses) {
    auto* c = Controller({{"Go", "bool", 0}}, {{"a", Clip(1, true)}, {"b", Clip(1, true)}},
                         {On("a", "b", {{"Go", "if", 0}})});
    Object* o;
    Animator* a = Make(c, &o);
    a->SetBool("Go", true);
    Engine::RunFrames(3, 0.1);
    ASSERT_EQ(State(a), "b");

    a->SetEnabled(false);
    Engine::RunFrames(3, 0.1);
    a->SetEnabled(true);
    EXPECT_EQ(State(a), "b");
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0.2, 1e-5);

    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(State(a), "a");
    EXPECT_FALSE(a->GetBool("Go"));
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0, 1e-6);
}

TEST_F(AnimatorTest, SpeedAndTimeParameters) {
    auto* clip = Clip(1, false, {Curve("", "Probe", "level", {Key(0, 0), Key(1, 1)})}, {Event(0.5f, "Say", "half")});
    auto* c = Controller({{"pace", "float", 2}, {"t", "float", 0}}, {{"paced", clip}, {"driven", clip}}, {});
    c->states[0].speedParameter = "pace";
    c->states[1].timeParameter = "t";
    Object* o;
    Animator* a = Make(c, &o);
    Probe* p = o->GetComponent<Probe>();
    Engine::Frame(0.1);
    EXPECT_NEAR(a->GetCurrentStateInfo().normalizedTime, 0.2, 1e-5);
    EXPECT_NEAR(p->level, 0.2f, 1e-5);

    // The time parameter sets the state's time outright, whatever the frame length; events between
    // the old and the new time fire.
    a->Play("driven");
    a->SetFloat("t", 0.75f);
    Engine::Frame(0.01);
    EXPECT_NEAR(p->level, 0.75f, 1e-5);
    EXPECT_EQ(p->log, std::vector<std::string>{"Say:half"});
    Engine::Frame(0.5);
    EXPECT_NEAR(p->level, 0.75f, 1e-5);
}

TEST_F(AnimatorTest, StateInfoAndUnknownNames) {
    auto* c = Controller({{"f", "float", 0.5f}}, {{"a", Clip(2, true)}}, {});
    c->states[0].speed = 2;
    Animator* a = Make(c);
    Engine::Frame(0.25);
    AnimatorStateInfo info = a->GetCurrentStateInfo();
    EXPECT_TRUE(info.IsName("a"));
    EXPECT_EQ(info.nameHash, Animator::StringToHash("a"));
    EXPECT_NEAR(info.normalizedTime, 0.25, 1e-5);
    EXPECT_FLOAT_EQ(info.length, 1);
    EXPECT_TRUE(info.loop);
    EXPECT_FLOAT_EQ(a->GetFloat(Animator::StringToHash("f")), 0.5f);

    a->SetBool("nope", true);  // reported, ignored
    a->SetBool("f", true);     // wrong type: ignored
    a->Play("nowhere");
    EXPECT_FALSE(a->GetBool("nope"));
    EXPECT_FLOAT_EQ(a->GetFloat("f"), 0.5f);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("a"));
}

struct AnimatorContentTest : AnimatorTest {
    fs::path dir;
    std::vector<std::string> oldDirs;
    void SetUp() override {
        dir = testkit::ScratchPath("anim");
        fs::create_directories(dir / "Animations");
        oldDirs = Resources::contentDirs();
        Resources::SetContentDirs({dir.string()});
        Engine::Reset();
    }
    void TearDown() override {
        Resources::SetContentDirs(oldDirs);
        Engine::Reset();
        fs::remove_all(dir);
    }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
};

TEST_F(AnimatorContentTest, ControllerAndClipsFromContent) {
    Write("Animations/fade_in.json", R"({"record": "AnimationClip", "loop": false,
        "curves": [{"path": "", "type": "Probe", "property": "tint.a",
                    "keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 1}]}],
        "events": [{"time": 0.5, "function": "Say", "string": "shown"}]})");
    Write("Animations/fade_out.json", R"({"record": "AnimationClip", "length": 0.5,
        "curves": [{"path": "", "type": "Probe", "property": "tint.a",
                    "keys": [{"time": 0, "value": 1}, {"time": 0.5, "value": 0, "mode": "smooth"}]}]})");
    Write("Animations/panel.json", R"({"record": "AnimatorController",
        "parameters": [{"name": "Hidden", "type": "bool"}],
        "defaultState": "show",
        "states": [{"name": "show", "clip": "@Animations/fade_in"}, {"name": "hide", "clip": "@Animations/fade_out"}],
        "transitions": [{"from": "show", "to": "hide", "conditions": [{"parameter": "Hidden", "mode": "if"}]}]})");
    Write("Panel.json", R"({"name": "panel", "components": [{"type": "Probe"},
        {"type": "Animator", "controller": "@Animations/panel", "updateMode": 1}]})");

    auto* clip = Resources::Load<AnimationClip>("Animations/fade_in");
    ASSERT_NE(clip, nullptr);
    Object* o = Instantiate(Resources::Load<Object>("Panel"));
    ASSERT_NE(o, nullptr);
    Animator* a = o->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->updateMode, AnimatorUpdateMode::UnscaledTime);
    EXPECT_FLOAT_EQ(clip->length, 0.5f) << "length from the last key";
    Probe* p = o->GetComponent<Probe>();

    Time::SetTimeScale(0);  // a pause panel animates while game time stands still
    Engine::RunFrames(3, 0.1);
    EXPECT_NEAR(p->tint.a, 0.6f, 1e-4);
    Engine::RunFrames(3, 0.1);
    EXPECT_EQ(p->log, std::vector<std::string>{"Say:shown"});
    a->SetBool("Hidden", true);
    Engine::RunFrames(6, 0.1);
    EXPECT_TRUE(a->GetCurrentStateInfo().IsName("hide"));
    EXPECT_NEAR(p->tint.a, 0, 1e-4);
}

}  // namespace
}  // namespace skarvel
