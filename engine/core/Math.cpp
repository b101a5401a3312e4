#include "engine/core/Math.h"

#include <glm/gtc/matrix_transform.hpp>

namespace skarvel {

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    return glm::angleAxis(degrees * Mathf::Deg2Rad, glm::normalize(axis));
}

Quaternion Euler(float x, float y, float z) {
    // z is applied first, so it is the rightmost factor.
    return AngleAxis(y, {0, 1, 0}) * AngleAxis(x, {1, 0, 0}) * AngleAxis(z, {0, 0, 1});
}

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    // Avoid reporting 360 - tiny for values that are zero up to rounding.
    if (r > 359.9999f) r = 0.0f;
    return r;
}

Vector3 EulerAngles(const Quaternion& qIn) {
    Quaternion q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);  // column-major: m[col][row]
    auto at = [&](int row, int col) { return m[col][row]; };
    float sx = -at(1, 2);
    sx = Mathf::Clamp(sx, -1.0f, 1.0f);
    float x, y, z;
    if (std::fabs(sx) < 0.99999f) {
        x = std::asin(sx);
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {
        // Gimbal lock: fold the roll into y.
        x = sx > 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
        z = 0.0f;
        y = std::atan2(-at(2, 0), at(0, 0));
    }
    return {Wrap360(x * Mathf::Rad2Deg), Wrap360(y * Mathf::Rad2Deg), Wrap360(z * Mathf::Rad2Deg)};
}

}  // namespace skarvel
