#pragma once
// Animation controllers: parameters, states playing clips, and transitions between them.
// Content form (a record file, e.g. content/Animations/intro.json):
//
//   {"record": "AnimatorController",
//    "parameters": [{"name": "Done", "type": "bool", "default": 0},    // bool|float|int|trigger
//                   {"name": "Enter", "type": "trigger"}],
//    "defaultState": "shown",                                          // absent: the first state
//    "states": [{"name": "shown", "clip": "@Animations/intro_idle",
//                "speed": 1,              // multiplies the clip's pace (0 holds it)
//                "speedParameter": "",    // optional float parameter multiplying speed
//                "timeParameter": ""}],   // optional float parameter giving the normalized time
//    "transitions": [{"from": "shown",    // a state name, or "*" for any state
//                     "to": "fade",
//                     "conditions": [{"parameter": "Done", "mode": "if"}],
//                     "hasExitTime": false, "exitTime": 1,  // normalized time of the current state
//                     "duration": 0,       // cross-fade seconds; accepted, the switch is immediate
//                     "offset": 0,         // normalized time the target state starts at
//                     "canTransitionToSelf": false}]}      // for "*" transitions
//
// Condition modes: "if" (bool on, or trigger set), "ifNot" (bool off), "greater", "less" (float or
// int against "threshold"), "equals", "notEqual" (int). All conditions must hold; a trigger that
// took part in a transition is consumed. With hasExitTime the transition also waits for the state's
// normalized time to reach exitTime: on a looping clip an exitTime below 1 is met once per loop when
// the time passes it; otherwise from when the time reaches it on. A transition with neither
// conditions nor exit time is ignored (with a warning). Every frame, transitions from any state are
// checked first, then those of the current state, in listed order; at most one is taken per frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/content/Record.h"
#include "engine/core/Ref.h"

namespace skarvel {

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    std::string type = "float";
    float defaultValue = 0;
    template <class V> void Fields(V& v) {
        v("name", name);
        v("type", type);
        v("default", defaultValue);
    }
};

struct AnimatorState {
    std::string name;
    Ref<AnimationClip> clip;
    float speed = 1;
    std::string speedParameter;
    std::string timeParameter;
    template <class V> void Fields(V& v) {
        v("name", name);
        v("clip", clip);
        v("speed", speed);
        v("speedParameter", speedParameter);
        v("timeParameter", timeParameter);
    }
};

struct AnimatorCondition {
    enum Mode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual, Invalid };
    std::string parameter;
    std::string mode = "if";
    float threshold = 0;
    template <class V> void Fields(V& v) {
        v("parameter", parameter);
        v("mode", mode);
        v("threshold", threshold);
    }
};

struct AnimatorTransition {
    std::string from;
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;
    float offset = 0;
    bool canTransitionToSelf = false;
    template <class V> void Fields(V& v) {
        v("from", from);
        v("to", to);
        v("conditions", conditions);
        v("hasExitTime", hasExitTime);
        v("exitTime", exitTime);
        v("duration", duration);
        v("offset", offset);
        v("canTransitionToSelf", canTransitionToSelf);
    }
};

class AnimatorController : public Record {
public:
    std::vector<AnimatorParameter> parameters;
    std::string defaultState;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;

    template <class V> void Fields(V& v) {
        v("parameters", parameters);
        v("defaultState", defaultState);
        v("states", states);
        v("transitions", transitions);
    }

    // Index of a state by name, or -1.
    int FindState(std::string_view name) const;
};

// 32-bit FNV-1a of a parameter or state name: the id the Animator's id overloads take.
uint32_t AnimatorStringToHash(std::string_view name);

}  // namespace skarvel
