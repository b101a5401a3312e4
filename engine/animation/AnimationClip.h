#pragma once
// Animation clips: float curves on properties of an object and its descendants, and events at
// clip times. Content form (a record file, e.g. content/Animations/panel_hide.json):
//
//   {"record": "AnimationClip",
//    "length": 0.5,            // seconds; 0 or absent: the last key or event time
//    "loop": false,
//    "curves": [
//      {"path": "panel/bg",     // object below the animated one, by names joined with '/'; "" = itself
//       "type": "Image",        // registered component type, "Transform" or "Object"
//       "property": "color.a",  // a declared float/int/bool field, or one element of a vector or
//                               // colour field ("x".."w", "r".."a"), nested fields joined with '.'
//       "keys": [{"time": 0, "value": 1},
//                {"time": 0.5, "value": 0, "mode": "smooth", "inTangent": 0, "outTangent": 0}]}],
//    "events": [{"time": 0.5, "function": "OnHideAnimationEnd", "int": 0, "float": 0, "string": ""}]}
//
// Special properties: Transform "localPosition.x|y|z", "localScale.x|y|z", "localEulerAngles.x|y|z";
// Object "active" (the object's own active flag, on when the value is above 0.5); any component's
// "enabled". Bool fields are on above 0.5, int fields take the rounded value.
//
// A key's mode shapes the segment that starts at it: "linear" (default), "constant" (holds its value
// until the next key), "smooth" (Hermite with its outTangent and the next key's inTangent, in value
// per second) or "auto" (like smooth, with tangents computed from the neighbours, flat at the ends
// and at turning points so the curve never overshoots).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/Record.h"

namespace skarvel {

struct Keyframe {
    enum Mode : uint8_t { Linear, Constant, Smooth, Auto };
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    std::string mode;  // as written in content; parsed into `interp` by AnimationCurve::Prepare
    Mode interp = Linear;

    template <class V> void Fields(V& v) {
        v("time", time);
        v("value", value);
        v("inTangent", inTangent);
        v("outTangent", outTangent);
        v("mode", mode);
    }
};

struct AnimationCurve {
    std::string path;
    std::string type;
    std::string property;
    std::vector<Keyframe> keys;

    template <class V> void Fields(V& v) {
        v("path", path);
        v("type", type);
        v("property", property);
        v("keys", keys);
    }

    // Sorts the keys and works out modes and automatic tangents; done once before use.
    void Prepare();
    // Value at a time in seconds; before the first key its value, after the last key its value.
    float Evaluate(float time) const;
};

struct AnimationEvent {
    float time = 0;
    std::string function;
    int32_t intParameter = 0;
    float floatParameter = 0;
    std::string stringParameter;

    template <class V> void Fields(V& v) {
        v("time", time);
        v("function", function);
        v("int", intParameter);
        v("float", floatParameter);
        v("string", stringParameter);
    }
};

class AnimationClip : public Record {
public:
    float length = 0;
    bool loop = false;
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEvent> events;

    template <class V> void Fields(V& v) {
        v("length", length);
        v("loop", loop);
        v("curves", curves);
        v("events", events);
    }

    // Readies curves and events (sorted by time) and fills in a missing length. Animators call it
    // when they first use the clip; call it again after changing a clip made in code.
    void Prepare();
    bool prepared() const { return prepared_; }

private:
    bool prepared_ = false;
};

}  // namespace skarvel
