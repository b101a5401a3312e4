#pragma once
// BuoyancyEffector2D: a trigger that acts as a fluid, lifting and damping what is submerged.
#include "engine/physics/Effector2D.h"

namespace skarvel {

// On a trigger: a fluid below a horizontal surface. Each touching collider is lifted by
// density x submerged area x gravity (times its body's gravity scale), at the centre of its
// submerged part, and damped in proportion to how much of it is under the surface.
class BuoyancyEffector2D : public Effector2D {
public:
    // Height of the surface above the object's origin, in its local units.
    float surfaceLevel = 0;
    float density = 2;
    float linearDrag = 1;
    float angularDrag = 1;
    // A current through the fluid: degrees (world) and force per unit of submerged area.
    float flowAngle = 0;
    float flowMagnitude = 0;

    // World height of the surface.
    float surfaceY() const;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("surfaceLevel", surfaceLevel);
        v("density", density);
        v("linearDrag", linearDrag);
        v("angularDrag", angularDrag);
        v("flowAngle", flowAngle);
        v("flowMagnitude", flowMagnitude);
    }

protected:
    void Apply(Collider2D& own, Collider2D& other, Rigidbody2D& rb, b2Body* body,
               const std::vector<b2Fixture*>& fixtures) override;
    bool appliesForces() const override { return true; }
};

}  // namespace skarvel
