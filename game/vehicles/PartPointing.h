#pragma once
// How the visible parts of a wheeled vehicle (axles, springs, swing arms) turn towards their wheel
// after each physics step. They only change their own transforms.
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace skarvel {

// Degrees per radian these parts use (a little more than 180/pi, as the vehicles were tuned with it).
inline constexpr float PartRadToDeg = 57.32f;

// The angle about z that makes a part's local +x point from `wheel` to `part`.
inline float PointingAngle(const Vector3& part, const Vector3& wheel) {
    return std::atan2(part.y - wheel.y, part.x - wheel.x) * PartRadToDeg;
}

// Keeps the part's world x and y rotation and sets z to the pointing angle at the wheel.
inline void PointAt(Transform& part, const Vector3& wheel) {
    Vector3 e = part.eulerAngles();
    part.SetEulerAngles({e.x, e.y, PointingAngle(part.position(), wheel)});
}

}  // namespace skarvel
