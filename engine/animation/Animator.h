#pragma once
// Plays an AnimatorController on its object: keeps the parameters, runs the state machine every
// frame and writes the current state's clip onto the bound properties.
//
// Content: {"type": "Animator", "controller": "@Animations/intro", "updateMode": 0, "speed": 1,
//           "keepStateOnDisable": false}   (updateMode 0 = game time, 1 = unscaled time)
//
// Behaviour worth knowing:
// - Transitions switch at once: the target state starts at the transition's offset; "duration" is
//   accepted but nothing is blended.
// - Events fire once each time the clip's time passes them, in time order, however large the step
//   (a looping clip passing an event three times in one frame fires it three times). Entering a
//   state (default state, transition or Play) fires events at its start time on the next step;
//   events before a Play's start time are skipped. Events only fire while time moves forwards.
// - Properties the new state's clip doesn't animate keep the values they last had.
// - Parameters live as floats: ints are exact up to 2^24.
// - The animator runs in Update, in component order: a parameter set by a component that updates
//   after it is seen on the next frame.
// - Disabling the component pauses it. Deactivating its object resets it: when the object is active
//   again, parameters are back at their defaults and the default state starts from 0 (unless
//   keepStateOnDisable).
// - Properties are bound on the first update after the animator is enabled, given a controller or
//   asked to Rebind(); objects or components that appear after that need Rebind().
// - A component whose fields are animated may implement AnimationTarget to hear once per frame that
//   they changed (e.g. to mark a mesh dirty).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace skarvel {

class AnimationTarget {
public:
    virtual ~AnimationTarget() = default;
    virtual void OnAnimatedFieldsChanged() = 0;
};

enum class AnimatorUpdateMode : int32_t { Normal = 0, UnscaledTime = 1 };

struct AnimatorStateInfo {
    std::string_view name;
    uint32_t nameHash = 0;
    // Loops so far in the integer part; past 1 on a finished non-looping state.
    float normalizedTime = 0;
    // Seconds one pass takes at the state's speed.
    float length = 0;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

class Animator : public Component {
public:
    Ref<AnimatorController> controller;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    float speed = 1;
    bool keepStateOnDisable = false;

    template <class V> void Fields(V& v) {
        v("controller", controller);
        v("updateMode", updateMode);
        v("speed", speed);
        v("keepStateOnDisable", keepStateOnDisable);
    }

    void SetController(AnimatorController* c);

    static uint32_t StringToHash(std::string_view name) { return AnimatorStringToHash(name); }
    // Unknown names, and parameters of another type, are reported once per animator and otherwise
    // ignored (getters then return 0/false). The id overloads take StringToHash(name).
    void SetBool(std::string_view name, bool value) { SetValue(Find(StringToHash(name), name, Kind::Bool), value); }
    void SetFloat(std::string_view name, float value) { SetValue(Find(StringToHash(name), name, Kind::Float), value); }
    void SetInteger(std::string_view name, int32_t value) { SetValue(Find(StringToHash(name), name, Kind::Int), float(value)); }
    void SetTrigger(std::string_view name) { SetValue(Find(StringToHash(name), name, Kind::Trigger), 1); }
    void ResetTrigger(std::string_view name) { SetValue(Find(StringToHash(name), name, Kind::Trigger), 0); }
    bool GetBool(std::string_view name) { return GetValue(Find(StringToHash(name), name, Kind::BoolOrTrigger)) != 0; }
    float GetFloat(std::string_view name) { return GetValue(Find(StringToHash(name), name, Kind::Float)); }
    int32_t GetInteger(std::string_view name) { return int32_t(GetValue(Find(StringToHash(name), name, Kind::Int))); }
    bool GetTrigger(std::string_view name) { return GetValue(Find(StringToHash(name), name, Kind::Trigger)) != 0; }
    void SetBool(uint32_t id, bool value) { SetValue(Find(id, {}, Kind::Bool), value); }
    void SetFloat(uint32_t id, float value) { SetValue(Find(id, {}, Kind::Float), value); }
    void SetInteger(uint32_t id, int32_t value) { SetValue(Find(id, {}, Kind::Int), float(value)); }
    void SetTrigger(uint32_t id) { SetValue(Find(id, {}, Kind::Trigger), 1); }
    void ResetTrigger(uint32_t id) { SetValue(Find(id, {}, Kind::Trigger), 0); }
    bool GetBool(uint32_t id) { return GetValue(Find(id, {}, Kind::BoolOrTrigger)) != 0; }
    float GetFloat(uint32_t id) { return GetValue(Find(id, {}, Kind::Float)); }
    int32_t GetInteger(uint32_t id) { return int32_t(GetValue(Find(id, {}, Kind::Int))); }
    bool HasParameter(std::string_view name);

    // Switches to a state at once, at a normalized time; unknown names are reported and ignored.
    void Play(std::string_view state, float normalizedTime = 0);
    AnimatorStateInfo GetCurrentStateInfo();
    // Never blending: transitions switch at once.
    bool IsInTransition() const { return false; }
    // Binds the clips' properties again on the next update (after objects or components were added).
    void Rebind();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Param {
        uint32_t hash;
        AnimatorParameterType type;
        float value;  // bools and triggers as 0/1, ints exactly representable
        float defaultValue;
    };
    struct Condition {
        int param;  // index into params_, -1 when unknown (never holds)
        AnimatorCondition::Mode mode;
        float threshold;
    };
    struct Transition {
        int from;  // -1: any state
        int to;
        bool hasExitTime;
        float exitTime;
        float offset;
        bool toSelf;
        int firstCondition, conditionCount;
    };
    enum class BindKind : uint8_t { Float, Int, Bool, Active, Enabled, Position, Scale, Euler };
    struct Binding {
        BindKind kind;
        uint8_t axis;
        int notify;             // index into targets_, -1 for none
        int euler;              // index into eulers_ for Euler bindings
        Ref<EngineObject> owner;  // the component or object written to
        void* address;
    };
    struct EulerCache {
        Transform* transform;
        Vector3 euler;
        Quaternion written;
    };
    struct CurveBind {
        const AnimationCurve* curve;
        int binding;
    };
    struct State {
        uint32_t hash;
        AnimationClip* clip;
        int speedParam, timeParam;
        int firstCurve = 0, curveCount = 0;
        int firstTarget = 0, targetCount = 0;
    };

    enum class Kind : uint8_t { Float, Int, Bool, Trigger, BoolOrTrigger };
    int Find(uint32_t id, std::string_view name, Kind kind);
    void SetValue(int param, float value) {
        if (param >= 0) params_[size_t(param)].value = value;
    }
    float GetValue(int param) const { return param >= 0 ? params_[size_t(param)].value : 0.0f; }
    void WarnOnce(uint32_t key, const std::string& message);
    bool EnsureReady();
    void Build();
    void ResetToDefaults();
    void BindAll();
    int BindProperty(const AnimationCurve& curve);
    int ParamByName(const std::string& name, AnimatorParameterType type, const char* what);
    void Enter(int state, double normalizedTime);
    double StateLength(const State& s) const;
    void Advance(float dt);
    bool FireEvents(const State& s, double from, double to, bool inclusive);
    bool ConditionsHold(const Transition& t) const;
    bool ExitTimeReached(const Transition& t, double prev, double now) const;
    void Apply(const State& s, double normalizedTime);

    const AnimatorController* built_ = nullptr;
    const HandleBlock* builtBlock_ = nullptr;
    std::vector<Param> params_;
    std::vector<Condition> conditions_;
    std::vector<Transition> transitions_;
    std::vector<State> states_;
    std::vector<Binding> bindings_;
    std::vector<EulerCache> eulers_;
    struct Target {
        Ref<EngineObject> owner;
        AnimationTarget* target;
    };
    std::vector<Target> targets_;
    std::vector<CurveBind> curveBinds_;
    std::vector<int> stateTargets_;  // per state, indices into targets_
    std::vector<uint32_t> warned_;
    int defaultState_ = -1;
    int current_ = -1;
    double time_ = 0;       // normalized time of the current state
    bool fresh_ = true;     // the state was just entered: events at its start time are still due
    bool bound_ = false;
    bool resetOnEnable_ = false;
    uint64_t generation_ = 0;  // bumped whenever the state changes outside Advance
};

}  // namespace skarvel
