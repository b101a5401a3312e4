#include "engine/physics/PolygonCollider2D.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"

namespace skarvel {

void PolygonCollider2D::SetPathCount(int n) {
    paths_.resize(size_t(std::max(0, n)));
    ShapeChanged();
}

const std::vector<Vector2>& PolygonCollider2D::GetPath(int index) const {
    static const std::vector<Vector2> none;
    if (index < 0 || index >= pathCount()) return none;
    return paths_[size_t(index)];
}

void PolygonCollider2D::SetPath(int index, const std::vector<Vector2>& points) {
    if (index < 0) {
        Log::Error("PolygonCollider2D on '", name(), "': no path ", index);
        return;
    }
    if (index >= pathCount()) paths_.resize(size_t(index) + 1);
    paths_[size_t(index)] = points;
    ShapeChanged();
}

void PolygonCollider2D::SetPaths(const std::vector<std::vector<Vector2>>& paths) {
    paths_ = paths;
    ShapeChanged();
}

std::vector<Vector2> PolygonCollider2D::points() const {
    std::vector<Vector2> all;
    for (auto& p : paths_) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void PolygonCollider2D::GetShapes(std::vector<Shape>& out) const {
    for (auto& path : paths_) {
        if (path.size() < 3) continue;
        Shape s;
        s.kind = Shape::Kind::Polygon;
        s.points.reserve(path.size());
        for (const Vector2& p : path) s.points.push_back(p + offset());
        out.push_back(std::move(s));
    }
}

}  // namespace skarvel
