#pragma once
// EdgeCollider2D: an open polyline collider, solid from both sides (terrain).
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

    void GetShapes(std::vector<Shape>& out) const override;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("points", points_);
    }

private:
    std::vector<Vector2> points_{{-0.5f, 0.0f}, {0.5f, 0.0f}};
};

}  // namespace skarvel
