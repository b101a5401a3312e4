#pragma once
// Effector2D: the base of the effectors and which colliders they act on.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class b2Body;
class b2Fixture;

namespace skarvel {

class Collider2D;
class Rigidbody2D;
namespace detail {
class PhysicsWorld;
}

// Base of the effectors. An effector acts through the colliders on its own object that are
// marked usedByEffector. Without a collider mask it acts on every collider that touches them
// (the layer matrix already filters those); with one, only on colliders of those layers.
class Effector2D : public Component {
public:
    bool useColliderMask = false;
    int colliderMask = -1;

    bool AppliesToLayer(int layer) const { return !useColliderMask || ((colliderMask >> layer) & 1) != 0; }

    void OnEnable() override;
    void OnDisable() override;

    template <class V> void BaseFields(V& v) {
        v("useColliderMask", useColliderMask);
        v("colliderMask", colliderMask);
    }

protected:
    friend class detail::PhysicsWorld;
    // Forces on the bodies touching `own` (one of this effector's trigger colliders), once per
    // fixed step before the solver runs.
    // `body` and `fixtures` are the other collider's body and shapes in the solver.
    virtual void Apply(Collider2D& /*own*/, Collider2D& /*other*/, Rigidbody2D& /*rb*/, b2Body* /*body*/,
                       const std::vector<b2Fixture*>& /*fixtures*/) {}
    virtual bool appliesForces() const { return false; }

private:
    int index_ = -1;
    detail::PhysicsWorld* world_ = nullptr;  // the world it simulates in
};

}  // namespace skarvel
