#include "engine/physics/PlatformEffector2D.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

Vector2 PlatformEffector2D::surfaceNormal() const {
    float a = detail::WorldAngle(transform()) + rotationalOffset * Mathf::Deg2Rad;
    return {-std::sin(a), std::cos(a)};
}

}  // namespace skarvel
