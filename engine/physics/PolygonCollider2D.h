#pragma once
// PolygonCollider2D: a collider of closed outlines, concave ones split into convex pieces.
#include "engine/physics/Collider2D.h"

namespace skarvel {

// One or more closed outlines (paths). A concave path is split into convex pieces of at most
// eight vertices for the solver; the pieces cover exactly the path's area.
class PolygonCollider2D : public Collider2D {
public:
    int pathCount() const { return int(paths_.size()); }
    void SetPathCount(int n);
    const std::vector<Vector2>& GetPath(int index) const;
    void SetPath(int index, const std::vector<Vector2>& points);
    const std::vector<std::vector<Vector2>>& paths() const { return paths_; }
    void SetPaths(const std::vector<std::vector<Vector2>>& paths);
    // Every path's points, one after another.
    std::vector<Vector2> points() const;

    void GetShapes(std::vector<Shape>& out) const override;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("paths", paths_);
    }

private:
    std::vector<std::vector<Vector2>> paths_{{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}};
};

}  // namespace skarvel
