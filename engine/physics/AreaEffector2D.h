#pragma once
// AreaEffector2D: a trigger that pushes and damps every body touching it.
#include "engine/physics/Effector2D.h"

namespace skarvel {

enum class EffectorForceTarget2D { Collider = 0, Rigidbody = 1 };

// On a trigger: pushes every touching collider's body with a constant force and damps it.
class AreaEffector2D : public Effector2D {
public:
    // Degrees; in the object's frame unless useGlobalAngle.
    float forceAngle = 0;
    bool useGlobalAngle = false;
    float forceMagnitude = 0;
    // Linear and angular damping (per second) of bodies inside.
    float drag = 0;
    float angularDrag = 0;
    // Collider: the force acts at the touching collider's centre (and may turn the body);
    // Rigidbody: at the body's centre of mass.
    EffectorForceTarget2D forceTarget = EffectorForceTarget2D::Rigidbody;

    template <class V> void Fields(V& v) {
        BaseFields(v);
        v("forceAngle", forceAngle);
        v("useGlobalAngle", useGlobalAngle);
        v("forceMagnitude", forceMagnitude);
        v("drag", drag);
        v("angularDrag", angularDrag);
        v("forceTarget", forceTarget);
    }

protected:
    void Apply(Collider2D& own, Collider2D& other, Rigidbody2D& rb, b2Body* body,
               const std::vector<b2Fixture*>& fixtures) override;
    bool appliesForces() const override { return true; }
};

}  // namespace skarvel
