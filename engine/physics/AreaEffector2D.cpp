/*
 * Each call of Apply adds one push and, where set, linear and angular damping to a touching body.
 */
#include "engine/physics/AreaEffector2D.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

namespace {

// World centre of a collider's shapes in the solver.
b2Vec2 ShapeCenter(const std::vector<b2Fixture*>& fixtures, b2Vec2 fallback) {
    float area = 0;
    b2Vec2 sum(0, 0);
    for (b2Fixture* f : fixtures) {
        b2MassData md;
        f->GetShape()->ComputeMass(&md, 1.0f);  // at density 1 the mass is the area
        area += md.mass;
        sum += md.mass * f->GetBody()->GetWorldPoint(md.center);
    }
    // Area-weighted mean: areas 1 and 3 centred at x 0 and 4 give 12 / 4 = 3. Shapes without area
    // leave the fallback.
    return area > 0 ? (1.0f / area) * sum : fallback;
}

}  // namespace

void AreaEffector2D::Apply(Collider2D& own, Collider2D& other, Rigidbody2D& rb, b2Body* body,
                           const std::vector<b2Fixture*>& fixtures) {
    (void)own;
    (void)other;
    float angle = forceAngle * Mathf::Deg2Rad + (useGlobalAngle ? 0.0f : detail::WorldAngle(transform()));
    b2Vec2 force(std::cos(angle) * forceMagnitude, std::sin(angle) * forceMagnitude);
    if (forceMagnitude != 0) {
        b2Vec2 at = body->GetWorldCenter();
        if (forceTarget == EffectorForceTarget2D::Collider) at = ShapeCenter(fixtures, at);
        // The last argument, false, keeps the push from waking a sleeping body.
        body->ApplyForce(force, at, false);
    }
    // Scaling by mass makes the slowing independent of it: drag 2 at speed 3 decelerates any body
    // by 6.
    if (drag > 0) body->ApplyForceToCenter(-drag * body->GetMass() * body->GetLinearVelocity(), false);
    if (angularDrag > 0) body->ApplyTorque(-angularDrag * rb.inertia() * body->GetAngularVelocity(), false);
}

}  // namespace skarvel
