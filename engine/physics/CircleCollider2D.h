#pragma once
// CircleCollider2D: a circular 2D collider (wheels).
#include "engine/physics/Collider2D.h"

namespace skarvel {

// A circle of `radius` around `offset`; the object's larger scale axis scales the radius.
class CircleCollider2D : public Collider2D {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);

    void GetShapes(std::vector<Shape>& out) const override;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("radius", radius_);
    }

private:
    float radius_ = 0.5f;
};

}  // namespace skarvel
