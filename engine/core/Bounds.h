/*
 * Stores an axis-aligned box as centre and half size and derives its corners on request; growing
 * it goes to corner form and back. A default box is a point at the origin, so encapsulating into
 * one keeps the origin inside.
 */
#pragma once
// Axis-aligned box used for culling and for mesh extents.
#include <algorithm>

#include "engine/core/Math.h"

namespace skarvel {

struct Bounds {
    Vector3 center{0, 0, 0};
    Vector3 extents{0, 0, 0};

    Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
    // Corners 1 and 5 on an axis give centre 3, size 4 and extents 2.
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(const Vector3& mn, const Vector3& mx) { *this = FromMinMax(mn, mx); }
    void Encapsulate(const Vector3& p) { SetMinMax(glm::min(min(), p), glm::max(max(), p)); }
    void Encapsulate(const Bounds& b) { SetMinMax(glm::min(min(), b.min()), glm::max(max(), b.max())); }
    bool Contains(const Vector3& p) const {
        Vector3 a = min(), b = max();
        return p.x >= a.x && p.y >= a.y && p.z >= a.z && p.x <= b.x && p.y <= b.y && p.z <= b.z;
    }
    // Boxes that only touch count as intersecting.
    bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
    // The world box around this local box carried by `m`.
    Bounds Transformed(const Matrix4x4& m) const {
        Vector3 c = Vector3(m * Vector4(center, 1.0f));
        Vector3 e{0, 0, 0};
        // Absolute values keep turned axes from cancelling: extents (1, 1, 0) turned 45 degrees
        // about z give about 1.41 in x and y.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) e[i] += std::fabs(m[j][i]) * extents[j];
        Bounds b;
        b.center = c;
        b.extents = e;
        return b;
    }
    bool operator==(const Bounds&) const = default;
};

}  // namespace skarvel
