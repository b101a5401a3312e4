/*
 * Describes a box as one four-corner polygon and has it rebuilt whenever a finite size is set.
 */
#include "engine/physics/BoxCollider2D.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"

namespace skarvel {

void BoxCollider2D::SetSize(const Vector2& s) {
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) {
        Log::Error("BoxCollider2D on '", name(), "': size must be finite; ignored");
        return;
    }
    size_ = s;
    ShapeChanged();
}

void BoxCollider2D::GetShapes(std::vector<Shape>& out) const {
    // A negative size gives the same box: (-2, 4) has half extents (1, 2), so the corners stay
    // counter-clockwise.
    Vector2 h = glm::abs(size_) * 0.5f;
    Vector2 o = offset();
    Shape s;
    s.kind = Shape::Kind::Polygon;
    s.points = {o + Vector2{-h.x, -h.y}, o + Vector2{h.x, -h.y}, o + Vector2{h.x, h.y}, o + Vector2{-h.x, h.y}};
    out.push_back(std::move(s));
}

}  // namespace skarvel
