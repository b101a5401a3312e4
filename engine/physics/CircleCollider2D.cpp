/*
 * Describes a circle as one shape and has it rebuilt whenever a finite radius is set.
 */
#include "engine/physics/CircleCollider2D.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"

namespace skarvel {

void CircleCollider2D::SetRadius(float r) {
    if (!std::isfinite(r)) {
        Log::Error("CircleCollider2D on '", name(), "': radius must be finite; ignored");
        return;
    }
    // A negative radius is stored as 0: -2 gives a circle without extent.
    radius_ = std::max(0.0f, r);
    ShapeChanged();
}

void CircleCollider2D::GetShapes(std::vector<Shape>& out) const {
    Shape s;
    s.kind = Shape::Kind::Circle;
    s.center = offset();
    s.radius = radius_;
    out.push_back(std::move(s));
}

}  // namespace skarvel
