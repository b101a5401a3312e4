#pragma once
// EdgeCollider2D: an open polyline collider, solid from both sides or from one (terrain).
#include "engine/physics/Collider2D.h"

namespace skarvel {

// An open polyline through `points`. It is solid from both sides: bodies collide with it from
// above and from below, and glide smoothly across its inner vertices.
class EdgeCollider2D : public Collider2D {
public:
    const std::vector<Vector2>& points() const { return points_; }
    void SetPoints(const std::vector<Vector2>& points);
    int pointCount() const { return int(points_.size()); }
    int edgeCount() const { return points_.size() < 2 ? 0 : int(points_.size()) - 1; }

    // Solid only on the left of the direction the points run (the top of a floor traced left to
    // right), for ground whose underside nothing can reach; half the contacts to test.
    bool oneSided() const { return oneSided_; }
    void SetOneSided(bool on);

    void GetShapes(std::vector<Shape>& out) const override;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("points", points_);
        v("oneSided", oneSided_);
    }

private:
    bool oneSided_ = false;
    std::vector<Vector2> points_{{-0.5f, 0.0f}, {0.5f, 0.0f}};
};

}  // namespace skarvel
