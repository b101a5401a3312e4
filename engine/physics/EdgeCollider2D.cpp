#include "engine/physics/EdgeCollider2D.h"

#include "engine/content/Registry.h"

namespace skarvel {

void EdgeCollider2D::SetPoints(const std::vector<Vector2>& points) {
    points_ = points;
    ShapeChanged();
}

void EdgeCollider2D::SetOneSided(bool on) {
    if (oneSided_ == on) return;
    oneSided_ = on;
    ShapeChanged();
}

void EdgeCollider2D::GetShapes(std::vector<Shape>& out) const {
    if (points_.size() < 2) return;
    Shape s;
    s.kind = Shape::Kind::Chain;
    s.oneSided = oneSided_;
    s.points.reserve(points_.size());
    for (const Vector2& p : points_) s.points.push_back(p + offset());
    out.push_back(std::move(s));
}

}  // namespace skarvel
