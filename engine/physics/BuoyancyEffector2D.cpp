/*
 * Measures how much of a collider's fixtures lies below a horizontal surface and turns that area
 * into forces on the body. Areas and centres are summed over the fixtures first, so lift and flow
 * act once, at the common centre.
 */
#include "engine/physics/BuoyancyEffector2D.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/Geometry.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::FromB2;
using detail::ToB2;

float BuoyancyEffector2D::surfaceY() const {
    // Goes through the transform, so the surface follows the object's position, scale and
    // rotation.
    Vector3 p = transform().TransformPoint({0, surfaceLevel, 0});
    return p.y;
}

void BuoyancyEffector2D::Apply(Collider2D& own, Collider2D& other, Rigidbody2D& rb, b2Body* body,
                               const std::vector<b2Fixture*>& fixtures) {
    (void)own;
    (void)other;
    const float surface = surfaceY();
    float total = 0, submerged = 0;
    b2Vec2 moment(0, 0);
    for (b2Fixture* f : fixtures) {
        const b2Shape* shape = f->GetShape();
        const b2Transform& xf = body->GetTransform();
        Vector2 c;
        float a = 0;
        if (shape->GetType() == b2Shape::e_circle) {
            auto* circle = static_cast<const b2CircleShape*>(shape);
            float r = circle->m_radius;
            total += Mathf::PI * r * r;
            a = detail::CircleAreaBelow(FromB2(b2Mul(xf, circle->m_p)), r, surface, c);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            auto* poly = static_cast<const b2PolygonShape*>(shape);
            std::vector<Vector2> world;
            world.reserve(size_t(poly->m_count));
            for (int i = 0; i < poly->m_count; ++i) world.push_back(FromB2(b2Mul(xf, poly->m_vertices[i])));
            // The signed area depends on the winding of the corners; only its size counts here.
            total += std::fabs(detail::SignedArea(world));
            a = detail::AreaBelow(world, surface, c);
        }
        if (a > 0) {
            submerged += a;
            // Centres are weighted by area; dividing by submerged below gives the common centre.
            moment += a * ToB2(c);
        }
    }
    // Nothing is under the surface, so no force applies; this also guards both divisions below.
    if (submerged <= 0 || total <= 0) return;
    b2Vec2 at = (1.0f / submerged) * moment;
    b2Vec2 g = ToB2(Physics2D::gravity());
    // Archimedes: the weight of the displaced fluid, against gravity.
    b2Vec2 lift = -density * submerged * body->GetGravityScale() * g;
    body->ApplyForce(lift, at, false);
    if (flowMagnitude != 0) {
        float fa = flowAngle * Mathf::Deg2Rad;
        body->ApplyForce(flowMagnitude * submerged * b2Vec2(std::cos(fa), std::sin(fa)), at, false);
    }
    // Capped at 1, as rounding can make the submerged sum slightly exceed the total.
    float share = std::min(1.0f, submerged / total);
    if (linearDrag > 0) body->ApplyForceToCenter(-linearDrag * share * body->GetMass() * body->GetLinearVelocity(), false);
    if (angularDrag > 0) body->ApplyTorque(-angularDrag * share * rb.inertia() * body->GetAngularVelocity(), false);
}

}  // namespace skarvel
