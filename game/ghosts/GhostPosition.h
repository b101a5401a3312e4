#pragma once
// GhostPosition: a chassis pose in the integer units ghost samples use.
#include <cstdint>

#include "engine/core/Math.h"

namespace skarvel {

class Transform;

// A chassis pose in integer units: hundredths of a world unit and whole degrees.
struct GhostPosition {
    int64_t x = 0;
    int64_t y = 0;
    int64_t r = 0;

    Vector3 position() const { return {float(double(x) / 100.0), float(double(y) / 100.0), 0.0f}; }
    float rotation() const { return float(r); }

    // Angles add without being folded back into 0..359 when negative.
    friend GhostPosition operator+(const GhostPosition& a, const GhostPosition& b) {
        int64_t s = a.r + b.r;
        if (s < -360) s += 360;
        if (s >= 360) s -= 360;
        return {a.x + b.x, a.y + b.y, s};
    }
    // The angle difference lands in -180..179.
    friend GhostPosition operator-(const GhostPosition& a, const GhostPosition& b) {
        int64_t s = a.r - b.r;
        if (s < -180) s += 360;
        if (s >= 180) s -= 360;
        return {a.x - b.x, a.y - b.y, s};
    }
    GhostPosition& operator+=(const GhostPosition& o) { return *this = *this + o; }
    bool operator==(const GhostPosition&) const = default;
};

struct GhostHelper {
    // The pose of a transform: world x and y in hundredths and its angle about the view axis, truncated.
    static GhostPosition GetGhostPosition(const Transform& t);
    // Sets the layer of an object and of all its descendants.
    static void SetLayer(class Object* o, int layer);
};

}  // namespace skarvel
