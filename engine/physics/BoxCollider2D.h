#pragma once
// BoxCollider2D: a rectangular 2D collider.
#include "engine/physics/Collider2D.h"

namespace skarvel {

// A rectangle of `size` centred on `offset` in the object's local space.
class BoxCollider2D : public Collider2D {
public:
    Vector2 size() const { return size_; }
    void SetSize(const Vector2& s);

    void GetShapes(std::vector<Shape>& out) const override;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("size", size_);
    }

private:
    Vector2 size_{1, 1};
};

}  // namespace skarvel
