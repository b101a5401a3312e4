/*
 * Prepares keyframed curves and clips, and samples curves by time. A clip's Prepare readies each
 * curve, sorts the events and works out a length if none is given. A curve's Prepare sorts its
 * keys, turns mode names into interpolation modes and computes tangents for auto keys. Evaluate
 * relies on that order and those modes without checking, so Prepare must run first, and again
 * after keys change.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"

namespace skarvel {


namespace {

Keyframe::Mode ParseMode(const std::string& m) {
    if (m.empty() || m == "linear") return Keyframe::Linear;
    if (m == "constant" || m == "step") return Keyframe::Constant;
    if (m == "smooth") return Keyframe::Smooth;
    if (m == "auto") return Keyframe::Auto;
    Log::Warning("Animation key: unknown mode '", m, "', using linear");
    return Keyframe::Linear;
}

}  // namespace

void AnimationCurve::Prepare() {
    // A stable sort keeps keys with equal times in their given order.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    for (auto& k : keys) k.interp = ParseMode(k.mode);
    for (size_t i = 0; i < keys.size(); ++i) {
        Keyframe& k = keys[i];
        if (k.interp != Keyframe::Auto) continue;
        float slope = 0;
        // The first and last keys stay flat. Values 0, 1, 3 at times 0, 1, 2 give the middle key a
        // slope of 1.5; values 0, 1, 0 give 0.
        if (i > 0 && i + 1 < keys.size()) {
            const Keyframe& a = keys[i - 1];
            const Keyframe& b = keys[i + 1];
            // Flat at turning points, so the curve stays between its neighbouring values there.
            if ((k.value - a.value) * (b.value - k.value) > 0 && b.time > a.time)
                slope = (b.value - a.value) / (b.time - a.time);
        }
        k.inTangent = k.outTangent = slope;
    }
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    // Times outside the keys hold the end values. Past these two checks a key exists on either
    // side of t, and span is above zero.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float span = b.time - a.time;
    float s = (t - a.time) / span;
    switch (a.interp) {
        case Keyframe::Constant:
            return a.value;
        case Keyframe::Linear:
            return a.value + (b.value - a.value) * s;
        // Cubic Hermite blend for smooth and auto keys. Tangents are slopes per unit of time, so
        // they are scaled by span.
        default: {
            float s2 = s * s, s3 = s2 * s;
            float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
            return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
        }
    }
}

void AnimationClip::Prepare() {
    for (auto& c : curves) c.Prepare();
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    // A positive length is kept, even if keys or events lie beyond it.
    if (length <= 0) {
        float end = 0;
        for (auto& c : curves)
            if (!c.keys.empty()) end = std::max(end, c.keys.back().time);
        for (auto& e : events) end = std::max(end, e.time);
        length = end;
    }
    prepared_ = true;
}

}  // namespace skarvel
