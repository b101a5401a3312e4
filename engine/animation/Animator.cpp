/*
 * Compiles a controller into flat arrays linked by index, then steps its state machine and writes
 * the current clip's values onto the object tree. Build turns names into indices for parameters,
 * states and transitions; BindAll later resolves curves to component fields, object flags or
 * transform axes. Update runs Advance, which moves the normalized time, fires the events passed,
 * takes at most one transition and applies the curves. Event handlers can call back into the
 * animator, so a generation counter, raised by Build and Enter, tells a running step that its
 * state is out of date.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/AnimationEvents.h"
#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace skarvel {


namespace {

// Bounds the work of one step on a very short looping clip; beyond it earlier loops' events are
// dropped (only a step thousands of loops long gets there).
constexpr int64_t kMaxLoopsPerStep = 1000;

bool ParseParameterType(const std::string& s, AnimatorParameterType& out) {
    if (s == "float") out = AnimatorParameterType::Float;
    else if (s == "int" || s == "integer") out = AnimatorParameterType::Int;
    else if (s == "bool") out = AnimatorParameterType::Bool;
    else if (s == "trigger") out = AnimatorParameterType::Trigger;
    else return false;
    return true;
}

// An unknown mode becomes Invalid, which ConditionsHold treats as false, so a misspelt mode blocks
// its transition instead of letting it through.
AnimatorCondition::Mode ParseConditionMode(const std::string& s) {
    if (s == "if") return AnimatorCondition::If;
    if (s == "ifNot") return AnimatorCondition::IfNot;
    if (s == "greater") return AnimatorCondition::Greater;
    if (s == "less") return AnimatorCondition::Less;
    if (s == "equals") return AnimatorCondition::Equals;
    if (s == "notEqual") return AnimatorCondition::NotEqual;
    return AnimatorCondition::Invalid;
}

}  // namespace

// Build leaves warned_ alone, so neither a rebuild nor a call made every frame repeats a message.
void Animator::WarnOnce(uint32_t key, const std::string& message) {
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    Log::Warning("Animator on '", object() ? object()->name : std::string(), "': ", message);
}

// Building at once lets the caller set the new controller's parameters right after this call;
// binding properties still waits for the next Update.
void Animator::SetController(AnimatorController* c) {
    controller = c;
    EnsureReady();
}

// Returns an index into params_, or -1, which SetValue ignores and GetValue reads as 0. Calling
// EnsureReady first means parameters can be used before Awake or straight after the controller
// field was assigned.
int Animator::Find(uint32_t id, std::string_view name, Kind kind) {
    EnsureReady();
    for (size_t i = 0; i < params_.size(); ++i) {
        const Param& p = params_[i];
        if (p.hash != id) continue;
        bool ok = false;
        switch (kind) {
            case Kind::Float: ok = p.type == AnimatorParameterType::Float; break;
            case Kind::Int: ok = p.type == AnimatorParameterType::Int; break;
            case Kind::Bool: ok = p.type == AnimatorParameterType::Bool; break;
            case Kind::Trigger: ok = p.type == AnimatorParameterType::Trigger; break;
            case Kind::BoolOrTrigger:
                ok = p.type == AnimatorParameterType::Bool || p.type == AnimatorParameterType::Trigger;
                break;
        }
        if (ok) return int(i);
        // The altered key keeps this report apart from the one for a missing parameter, which uses
        // the plain id.
        WarnOnce(id ^ 0x9e3779b9u, "parameter '" + std::string(name) + "' is of another type");
        return -1;
    }
    WarnOnce(id, name.empty() ? "no parameter with id " + std::to_string(id)
                              : "no parameter '" + std::string(name) + "'");
    return -1;
}

bool Animator::HasParameter(std::string_view name) {
    EnsureReady();
    uint32_t h = StringToHash(name);
    return std::any_of(params_.begin(), params_.end(), [h](const Param& p) { return p.hash == h; });
}

// Rebuilds when the controller isn't the one last built. The handle block is compared as well as
// the pointer, because a new controller could sit at the address of a destroyed one. The result is
// false when there is no controller or it has no states, so callers must check it before indexing
// states_ with current_.
bool Animator::EnsureReady() {
    const AnimatorController* c = controller.get();
    if (c != built_ || (c && controller.block().get() != builtBlock_)) Build();
    return current_ >= 0;
}

// An empty name gives -1 without a warning, since the speed and time parameters of a state are
// optional. It searches params_, so Build must have filled that first.
int Animator::ParamByName(const std::string& name, AnimatorParameterType type, const char* what) {
    if (name.empty()) return -1;
    uint32_t h = StringToHash(name);
    for (size_t i = 0; i < params_.size(); ++i)
        if (params_[i].hash == h) {
            if (params_[i].type == type ||
                (type == AnimatorParameterType::Bool && params_[i].type == AnimatorParameterType::Trigger))
                return int(i);
            break;
        }
    WarnOnce(h, std::string(what) + " '" + name + "' is not a parameter of a fitting type");
    return -1;
}

// The order matters: states look up parameters, and transitions refer to both. The generation is
// raised even when the controller is gone, so a FireEvents loop that is still running stops before
// it touches the cleared arrays.
void Animator::Build() {
    const AnimatorController* c = controller.get();
    built_ = c;
    builtBlock_ = c ? controller.block().get() : nullptr;
    params_.clear();
    conditions_.clear();
    transitions_.clear();
    states_.clear();
    bound_ = false;
    current_ = defaultState_ = -1;
    ++generation_;
    if (!c) return;

    for (auto& p : c->parameters) {
        AnimatorParameterType t;
        if (!ParseParameterType(p.type, t)) {
            WarnOnce(StringToHash(p.name), "parameter '" + p.name + "' has unknown type '" + p.type + "'");
            // The parameter is kept as a float, so conditions that name it still find an index.
            t = AnimatorParameterType::Float;
        }
        float d = p.defaultValue;
        // Flags are stored as exactly 0 or 1, and ints as whole numbers, so a default of 2.6 for
        // an int becomes 3.
        if (t == AnimatorParameterType::Bool || t == AnimatorParameterType::Trigger) d = d != 0 ? 1.0f : 0.0f;
        if (t == AnimatorParameterType::Int) d = std::round(d);
        params_.push_back({StringToHash(p.name), t, d, d});
    }
    for (auto& s : c->states) {
        State st;
        st.hash = StringToHash(s.name);
        st.clip = s.clip.get();
        // Must happen before the clip is played: FireEvents relies on sorted events, and the
        // length may only be filled in here.
        if (st.clip && !st.clip->prepared()) st.clip->Prepare();
        st.speedParam = ParamByName(s.speedParameter, AnimatorParameterType::Float, "speed parameter");
        st.timeParam = ParamByName(s.timeParameter, AnimatorParameterType::Float, "time parameter");
        states_.push_back(st);
    }
    // Transitions from any state come first: they are checked before the current state's own.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& t : c->transitions) {
            bool any = t.from == "*";
            if (any != (pass == 0)) continue;
            std::string label = "transition " + t.from + " -> " + t.to;
            int from = any ? -1 : c->FindState(t.from);
            int to = c->FindState(t.to);
            if ((!any && from < 0) || to < 0) {
                WarnOnce(StringToHash(label), label + " names an unknown state");
                continue;
            }
            // With nothing to wait for, such a transition would be taken on the first step, so it
            // is left out.
            if (t.conditions.empty() && !t.hasExitTime) {
                WarnOnce(StringToHash(label), label + " has neither conditions nor an exit time");
                continue;
            }
            // A transition's conditions lie side by side in conditions_, so its start is the
            // array's size before they are added. If 5 are stored and this transition has 2, it
            // owns indices 5 and 6.
            Transition tr{from, to, t.hasExitTime, t.exitTime, t.offset, t.canTransitionToSelf,
                          int(conditions_.size()), int(t.conditions.size())};
            for (auto& cond : t.conditions) {
                Condition k{-1, ParseConditionMode(cond.mode), cond.threshold};
                if (k.mode == AnimatorCondition::Invalid)
                    WarnOnce(StringToHash(label + cond.mode), label + ": unknown condition mode '" + cond.mode + "'");
                uint32_t h = StringToHash(cond.parameter);
                for (size_t i = 0; i < params_.size(); ++i)
                    if (params_[i].hash == h) k.param = int(i);
                // The condition is stored with param -1 and never holds. Dropping it instead would
                // make the transition easier to take.
                if (k.param < 0) WarnOnce(h, label + ": no parameter '" + cond.parameter + "'");
                conditions_.push_back(k);
            }
            transitions_.push_back(tr);
        }
    if (!states_.empty()) {
        // Without a named default the first state is used, and an unknown name falls back to it
        // too, so a controller with states can always run.
        defaultState_ = c->defaultState.empty() ? 0 : c->FindState(c->defaultState);
        if (defaultState_ < 0) {
            WarnOnce(StringToHash(c->defaultState), "default state '" + c->defaultState + "' is unknown");
            defaultState_ = 0;
        }
    }
    ResetToDefaults();
}

// Entering the default state also marks it fresh, so its events at time 0 fire again after a
// reset.
void Animator::ResetToDefaults() {
    for (auto& p : params_) p.value = p.defaultValue;
    if (defaultState_ >= 0) Enter(defaultState_, 0);
}

void Animator::Rebind() { bound_ = false; }

// Resolves the curves of all states up front, so changing state needs no lookups. Each state owns
// one range of curveBinds_ and one of stateTargets_.
void Animator::BindAll() {
    bindings_.clear();
    eulers_.clear();
    targets_.clear();
    curveBinds_.clear();
    stateTargets_.clear();
    // Curves of different clips on the same property share one binding.
    std::vector<std::string> keys;
    for (State& s : states_) {
        s.firstCurve = int(curveBinds_.size());
        s.firstTarget = int(stateTargets_.size());
        if (s.clip)
            for (const AnimationCurve& curve : s.clip->curves) {
                std::string key = curve.path + '\n' + curve.type + '\n' + curve.property;
                auto it = std::find(keys.begin(), keys.end(), key);
                int b;
                // An entry in keys and the binding at the same index describe the same property,
                // and both arrays grow together, even on failure. A later curve on a property that
                // couldn't be bound finds the placeholder here and is skipped without a second
                // warning.
                if (it != keys.end()) {
                    b = int(it - keys.begin());
                } else {
                    b = BindProperty(curve);
                    keys.push_back(std::move(key));
                    if (b >= 0) b = int(keys.size()) - 1;
                }
                if (b < 0 || bindings_[size_t(b)].kind == BindKind(255)) continue;
                curveBinds_.push_back({&curve, b});
                int n = bindings_[size_t(b)].notify;
                // Only this state's own range is searched, so a target is listed once per state
                // but may appear again for another state.
                if (n >= 0 && std::find(stateTargets_.begin() + s.firstTarget, stateTargets_.end(), n) == stateTargets_.end())
                    stateTargets_.push_back(n);
            }
        s.curveCount = int(curveBinds_.size()) - s.firstCurve;
        s.targetCount = int(stateTargets_.size()) - s.firstTarget;
    }
    bound_ = true;
}

// Adds the binding for a curve's property at index keys.size() (an unusable placeholder when it
// can't be bound, so the failure is reported once); returns -1 then.
int Animator::BindProperty(const AnimationCurve& curve) {
    // 255 lies outside the named kinds and marks a placeholder. Each failure below returns before
    // a real kind is set, so the placeholder keeps this mark.
    Binding b{BindKind(255), 0, -1, -1, nullptr, nullptr};
    auto fail = [&](const std::string& why) {
        Log::Warning("Animator on '", object()->name, "': can't animate '", curve.path, "' ", curve.type, ".",
                     curve.property, ": ", why);
        bindings_.push_back(b);
        return -1;
    };
    Transform* t = curve.path.empty() ? &transform() : transform().Find(curve.path);
    if (!t) return fail("no such object");
    Object* o = t->object();
    const std::string& prop = curve.property;
    // Matches the prefix, a dot and one letter from x to z, and fills in the binding only on
    // success. For "localScale.y" the length is 10 + 2 and the last letter gives axis 1.
    auto axisOf = [&](std::string_view prefix, BindKind kind) {
        if (prop.size() != prefix.size() + 2 || prop.compare(0, prefix.size(), prefix) != 0 || prop[prefix.size()] != '.')
            return false;
        char a = prop.back();
        if (a < 'x' || a > 'z') return false;
        b.kind = kind;
        b.axis = uint8_t(a - 'x');
        return true;
    };
    if (curve.type == "Object") {
        if (prop != "active") return fail("objects have only 'active'");
        b.kind = BindKind::Active;
        b.owner = o;
    } else if (curve.type == "Transform") {
        if (!axisOf("localPosition", BindKind::Position) && !axisOf("localScale", BindKind::Scale) &&
            !axisOf("localEulerAngles", BindKind::Euler))
            return fail("not a transform property");
        b.owner = t;
        // Bindings for the x, y and z angles of one transform share a cache entry, so writing one
        // axis keeps the values last set on the others.
        if (b.kind == BindKind::Euler) {
            auto it = std::find_if(eulers_.begin(), eulers_.end(), [t](const EulerCache& e) { return e.transform == t; });
            if (it == eulers_.end()) {
                eulers_.push_back({t, t->localEulerAngles(), t->localRotation()});
                it = eulers_.end() - 1;
            }
            b.euler = int(it - eulers_.begin());
        }
    } else {
        const TypeEntry* e = TypeRegistry::Find(curve.type);
        if (!e || !e->isComponent) return fail("unknown component type");
        Component* c = nullptr;
        // The type must match exactly: a component derived from the named type isn't picked. If
        // the object has several of that type, the first live one is used.
        for (auto& comp : o->components())
            if (comp && !comp->destroyed() && typeid(*comp) == *e->type) {
                c = comp.get();
                break;
            }
        if (!c) return fail("the object has no such component");
        b.owner = c;
        if (prop == "enabled") {
            b.kind = BindKind::Enabled;
        } else {
            FieldSlot slot = e->findField ? e->findField(*c, prop) : FieldSlot{};
            switch (slot.kind) {
                case FieldSlot::Float: b.kind = BindKind::Float; break;
                case FieldSlot::Int: b.kind = BindKind::Int; break;
                case FieldSlot::Bool: b.kind = BindKind::Bool; break;
                default: return fail("no float, int or bool field of that name");
            }
            // This points into the component itself, so Apply must check the owner before writing
            // through it.
            b.address = slot.address;
        }
        // AnimationTarget isn't an engine object, so the raw pointer is stored beside a reference
        // to the component, which shows whether it can still be called.
        if (auto* target = dynamic_cast<AnimationTarget*>(c)) {
            auto it = std::find_if(targets_.begin(), targets_.end(), [target](const Target& x) { return x.target == target; });
            if (it == targets_.end()) {
                targets_.push_back({Ref<EngineObject>(c), target});
                it = targets_.end() - 1;
            }
            b.notify = int(it - targets_.begin());
        }
    }
    bindings_.push_back(b);
    return int(bindings_.size()) - 1;
}

void Animator::Awake() { EnsureReady(); }

void Animator::OnEnable() {
    if (resetOnEnable_ && !keepStateOnDisable && built_) ResetToDefaults();
    resetOnEnable_ = false;
    bound_ = false;  // the hierarchy may have changed while disabled
    EnsureReady();
}

void Animator::OnDisable() {
    // If the object is still active, just the component was disabled, which is a pause. Otherwise
    // the next OnEnable resets the state machine.
    resetOnEnable_ = !object()->activeInHierarchy() || object()->destroyPending();
}

void Animator::Update() {
    if (!EnsureReady()) return;
    // Bound on the first update, so a hierarchy built in code right after adding the animator is
    // complete by then.
    if (!bound_) BindAll();
    Advance(updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

void Animator::Play(std::string_view state, float normalizedTime) {
    EnsureReady();
    int i = built_ ? built_->FindState(state) : -1;
    if (i < 0) {
        WarnOnce(StringToHash(state), "no state '" + std::string(state) + "' to play");
        return;
    }
    Enter(i, normalizedTime);
}

// Every change of state goes through here. Raising the generation makes a running FireEvents stop,
// even when the state entered is the current one.
void Animator::Enter(int state, double normalizedTime) {
    current_ = state;
    time_ = normalizedTime;
    fresh_ = true;
    ++generation_;
}

// A state without a clip, or with one of zero length, counts as one second long, so its normalized
// time is in seconds and an exit time of 2 means two seconds at normal speed.
double Animator::StateLength(const State& s) const {
    return s.clip && s.clip->length > 0 ? s.clip->length : 1.0;
}

AnimatorStateInfo Animator::GetCurrentStateInfo() {
    AnimatorStateInfo info;
    if (!EnsureReady()) return info;
    const State& s = states_[size_t(current_)];
    const AnimatorState& def = built_->states[size_t(current_)];
    info.name = def.name;
    info.nameHash = s.hash;
    info.normalizedTime = float(time_);
    float len = s.clip ? s.clip->length : 0.0f;
    // Only the state's own speed counts here, not the animator's speed or a speed parameter. A 1
    // second clip at speed -2 reports 0.5, and a speed of 0 reports the plain length to avoid
    // dividing by it.
    info.length = def.speed != 0 ? len / std::fabs(def.speed) : len;
    info.loop = s.clip && s.clip->loop;
    return info;
}

// Needs a valid current_ and finished bindings, which Update ensures. Events come before
// transitions, so a parameter set by a handler can trigger a transition in the same step.
void Animator::Advance(float dt) {
    const State& s = states_[size_t(current_)];
    double prev = time_;
    // A time parameter sets the normalized time directly, so the step's duration and all speeds
    // are ignored.
    if (s.timeParam >= 0) {
        time_ = params_[size_t(s.timeParam)].value;
    } else {
        double pace = double(speed) * built_->states[size_t(current_)].speed;
        if (s.speedParam >= 0) pace *= params_[size_t(s.speedParam)].value;
        time_ += double(dt) * pace / StateLength(s);
    }
    // The flag is cleared before any handler runs, so that a handler calling Play can set it again
    // for the state it enters.
    bool inclusive = fresh_;
    fresh_ = false;
    if (time_ > prev || inclusive) {
        // False when a handler changed the state, disabled or destroyed this animator: stop here.
        if (!FireEvents(s, prev, time_, inclusive)) return;
    }
    for (const Transition& t : transitions_) {
        if (t.from >= 0 && t.from != current_) continue;
        if (t.from < 0 && t.to == current_ && !t.toSelf) continue;
        if (t.hasExitTime && !ExitTimeReached(t, prev, time_)) continue;
        if (!ConditionsHold(t)) continue;
        // Triggers are used up only once the whole transition is accepted. One that fails on its
        // exit time or another condition leaves them set for a later transition or step.
        for (int i = 0; i < t.conditionCount; ++i) {
            const Condition& c = conditions_[size_t(t.firstCondition + i)];
            if (c.param >= 0 && params_[size_t(c.param)].type == AnimatorParameterType::Trigger)
                params_[size_t(c.param)].value = 0;
        }
        // Time left over beyond the exit point is dropped. Stopping after one transition also
        // keeps states that lead to each other from looping within a step.
        Enter(t.to, t.offset);
        break;
    }
    // The state is looked up again because a transition may have changed current_, so the new
    // state's pose is visible in this same frame.
    Apply(states_[size_t(current_)], time_);
}

// Fires the events after `from` up to and including `to`, both in normalized time; `inclusive`
// adds those exactly at `from`. A false result means the caller must not use its state or the
// animator's arrays any further.
bool Animator::FireEvents(const State& s, double from, double to, bool inclusive) {
    const AnimationClip* clip = s.clip;
    if (!clip || clip->events.empty()) return true;
    Ref<Animator> self(this);
    uint64_t gen = generation_;
    auto fire = [&](const AnimationEvent& e) {
        AnimationEventArgs args{e.function, e.intParameter, e.floatParameter, &e.stringParameter};
        Object* target = object();
        if (AnimationEventHandlers::Send(target, args) == 0) {
            uint32_t key = StringToHash(e.function);
            // WarnOnce makes the same check, but testing first avoids building the message each
            // time an unhandled event fires.
            if (std::find(warned_.begin(), warned_.end(), key) == warned_.end())
                WarnOnce(key, "no component handles animation event '" + e.function + "'");
        }
        // The reference is tested first: if a handler destroyed the animator, its members can't be
        // read.
        return self && generation_ == gen && isActiveAndEnabled();
    };
    double len = clip->length;
    if (len <= 0) {
        // A clip of zero length has no span to pass through, so its events all fire once, on
        // entering the state.
        if (!inclusive) return true;
        for (size_t i = 0; i < clip->events.size(); ++i)
            if (!fire(clip->events[i])) return false;
        return true;
    }
    double t0 = from * len, t1 = to * len;
    int64_t k0 = 0, k1 = 0;
    // The loops touched by the step are visited in turn. With a length of 1, a step from 0.4 to
    // 2.6 covers loops 0 to 2, so an event at 0.5 fires at 0.5, 1.5 and 2.5.
    if (clip->loop) {
        k0 = int64_t(std::floor(t0 / len));
        k1 = int64_t(std::floor(t1 / len));
        k0 = std::max(k0, k1 - kMaxLoopsPerStep);
    } else {
        // Clamping both ends stops events repeating after the clip has finished. With a length of
        // 0.5, a step from 0.8 to 1.4 becomes 0.4 to 0.5 seconds and fires an event at 0.5; in the
        // next step both ends are 0.5, so nothing fires.
        t0 = std::min(t0, len);
        t1 = std::min(t1, len);
    }
    for (int64_t k = k0; k <= k1; ++k) {
        double base = double(k) * len;
        for (size_t i = 0; i < clip->events.size(); ++i) {
            double at = base + clip->events[i].time;
            // Events are sorted by time, so the rest of this loop lies later still.
            if (at > t1) break;
            // The start is normally excluded because the previous step already included it as its
            // end.
            if (at > t0 || (inclusive && at >= t0))
                if (!fire(clip->events[i])) return false;
        }
    }
    return true;
}

// All conditions must hold; with none the result is true, and the exit time alone decides.
bool Animator::ConditionsHold(const Transition& t) const {
    for (int i = 0; i < t.conditionCount; ++i) {
        const Condition& c = conditions_[size_t(t.firstCondition + i)];
        if (c.param < 0) return false;
        float v = params_[size_t(c.param)].value;
        bool ok = false;
        switch (c.mode) {
            case AnimatorCondition::If: ok = v != 0; break;
            case AnimatorCondition::IfNot: ok = v == 0; break;
            case AnimatorCondition::Greater: ok = v > c.threshold; break;
            case AnimatorCondition::Less: ok = v < c.threshold; break;
            case AnimatorCondition::Equals: ok = v == c.threshold; break;
            case AnimatorCondition::NotEqual: ok = v != c.threshold; break;
            case AnimatorCondition::Invalid: ok = false; break;
        }
        if (!ok) return false;
    }
    return true;
}

// A looping clip with an exit time below 1 gets a chance in each loop. Other states stay eligible
// from the exit time on, so their conditions may come true later.
bool Animator::ExitTimeReached(const Transition& t, double prev, double now) const {
    const State& s = states_[size_t(current_)];
    if (s.clip && s.clip->loop && t.exitTime < 1) {
        // Once per loop, in the step that passes exitTime + n.
        double next = t.exitTime + std::floor(prev - t.exitTime) + 1;
        return next <= now;
    }
    return now >= t.exitTime;
}

// Turns the normalized time into clip seconds, writes each bound curve, then notifies the targets
// once all values are in place.
void Animator::Apply(const State& s, double normalizedTime) {
    if (!s.clip) return;
    double len = s.clip->length;
    double local = 0;
    if (len > 0) {
        local = normalizedTime * len;
        if (s.clip->loop) {
            // fmod keeps the sign of its input, so playing backwards needs the correction: with a
            // length of 2, -0.5 becomes 1.5. Exactly one full length wraps to 0, the clip's start.
            local = std::fmod(local, len);
            if (local < 0) local += len;
        } else {
            local = std::clamp(local, 0.0, len);
        }
    }
    float at = float(local);
    for (int i = 0; i < s.curveCount; ++i) {
        const CurveBind& cb = curveBinds_[size_t(s.firstCurve + i)];
        Binding& b = bindings_[size_t(cb.binding)];
        EngineObject* owner = b.owner.get();
        // The owner may have been destroyed since binding; its curve is skipped and the others
        // still apply.
        if (!owner) continue;
        float v = cb.curve->Evaluate(at);
        switch (b.kind) {
            case BindKind::Float: *static_cast<float*>(b.address) = v; break;
            case BindKind::Int: *static_cast<int32_t*>(b.address) = int32_t(std::lround(v)); break;
            case BindKind::Bool: *static_cast<bool*>(b.address) = v > 0.5f; break;
            case BindKind::Active: {
                auto* o = static_cast<Object*>(owner);
                // The setter is called just when the flag would change, so a steady curve doesn't
                // set the same state every frame.
                if (o->activeSelf() != (v > 0.5f)) o->SetActive(v > 0.5f);
                break;
            }
            case BindKind::Enabled: {
                auto* c = static_cast<Component*>(owner);
                if (c->enabled() != (v > 0.5f)) c->SetEnabled(v > 0.5f);
                break;
            }
            case BindKind::Position: {
                auto* t = static_cast<Transform*>(owner);
                Vector3 p = t->localPosition();
                // Each binding drives one axis, so the vector is read, changed and written back;
                // the other axes keep their values.
                if (p[b.axis] != v) {
                    p[b.axis] = v;
                    t->SetLocalPosition(p);
                }
                break;
            }
            case BindKind::Scale: {
                auto* t = static_cast<Transform*>(owner);
                Vector3 p = t->localScale();
                if (p[b.axis] != v) {
                    p[b.axis] = v;
                    t->SetLocalScale(p);
                }
                break;
            }
            case BindKind::Euler: {
                // Euler angles kept here: reading them back from the rotation would fold them.
                auto* t = static_cast<Transform*>(owner);
                EulerCache& e = eulers_[size_t(b.euler)];
                // A rotation that differs from the last one written here was changed by other
                // code, so the cached angles are refreshed before one axis is replaced.
                if (t->localRotation() != e.written) e.euler = t->localEulerAngles();
                if (e.euler[b.axis] != v) {
                    e.euler[b.axis] = v;
                    t->SetLocalEulerAngles(e.euler);
                }
                // Stored by reading it back, so the comparison on the next write uses the
                // transform's own form of the rotation.
                e.written = t->localRotation();
                break;
            }
        }
    }
    for (int i = 0; i < s.targetCount; ++i) {
        const Target& t = targets_[size_t(stateTargets_[size_t(s.firstTarget + i)])];
        if (t.owner.get()) t.target->OnAnimatedFieldsChanged();
    }
}

}  // namespace skarvel
