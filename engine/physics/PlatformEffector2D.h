#pragma once
// PlatformEffector2D: a one-way surface that bodies pass through from below.
#include "engine/physics/Effector2D.h"

namespace skarvel {

// On a solid collider: a one-way surface. A contact counts only when it begins with the other
// collider on the solid side: within surfaceArc degrees around the object's up direction turned
// by rotationalOffset. A body that meets the surface from the other side passes through, and
// keeps passing until it has left the collider.
class PlatformEffector2D : public Effector2D {
public:
    bool useOneWay = true;
    float rotationalOffset = 0;
    float surfaceArc = 180;

    // World direction of the solid side.
    Vector2 surfaceNormal() const;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("useOneWay", useOneWay);
        v("rotationalOffset", rotationalOffset);
        v("surfaceArc", surfaceArc);
    }
};

}  // namespace skarvel
