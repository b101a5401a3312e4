#pragma once
// Joint2D and AnchoredJoint2D: the base of the 2D joints, their anchors and breaking.
#include <limits>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/physics/Rigidbody2D.h"

class b2Body;
class b2Joint;
class b2World;

namespace skarvel {

namespace detail {
class PhysicsWorld;
}

// Base of the 2D joints. A joint ties the body on its own object to `connectedBody`, or to a fixed
// world point when there is none. It is in the simulation while it is enabled and both bodies
// are; when the reaction force exceeds `breakForce` (or the torque `breakTorque`) during a step,
// OnJointBreak2D goes to the joint's object once and the joint component is destroyed.
class Joint2D : public Component {
public:
    Rigidbody2D* connectedBody() const { return connectedBody_.get(); }
    void SetConnectedBody(Rigidbody2D* body);
    // Whether the two joined bodies still collide with each other (default false). A body joined
    // to a world point keeps colliding with the world's colliders either way.
    bool enableCollision() const { return enableCollision_; }
    void SetEnableCollision(bool on);
    float breakForce() const { return breakForce_; }
    void SetBreakForce(float f) { breakForce_ = f; }
    float breakTorque() const { return breakTorque_; }
    void SetBreakTorque(float t) { breakTorque_ = t; }

    // The body on this joint's object.
    Rigidbody2D* attachedRigidbody() const;
    // In the simulation right now.
    bool inSimulation() const { return joint_ != nullptr; }
    // Reaction of the last sub-step on this joint's body.
    Vector2 reactionForce() const;
    float reactionTorque() const;

    void OnEnable() override;
    void OnDisable() override;

    template <class V> void BaseFields(V& v) {
        v("connectedBody", connectedBody_);
        v("enableCollision", enableCollision_);
        v("breakForce", breakForce_);
        v("breakTorque", breakTorque_);
    }

protected:
    // Makes the solver's joint between `self` (this object's body) and `other` (the connected
    // body, or the world's static body).
    virtual b2Joint* Create(b2World& world, b2Body* self, b2Body* other) = 0;
    // Per-step upkeep before the solver runs (spring stiffness follows the masses).
    virtual void BeforeStep() {}
    // Rebuilds the solver's joint (after an anchor or body changed).
    void Rebuild();
    b2Joint* joint_ = nullptr;

private:
    friend class detail::PhysicsWorld;
    Ref<Rigidbody2D> connectedBody_;
    bool enableCollision_ = false;
    float breakForce_ = std::numeric_limits<float>::infinity();
    float breakTorque_ = std::numeric_limits<float>::infinity();

    bool inWorld_ = false;  // registered with the world (enabled on an active object)
    bool broken_ = false;
    bool warned_ = false;
    int index_ = -1;
    detail::PhysicsWorld* world_ = nullptr;  // the world it simulates in
};

// A joint with an anchor on each side. `anchor` is in this object's local space;
// `connectedAnchor` in the connected object's local space, or a world point without a connected
// body. With autoConfigureConnectedAnchor the connected anchor is placed where the anchor is
// when the joint enters the simulation.
class AnchoredJoint2D : public Joint2D {
public:
    Vector2 anchor() const { return anchor_; }
    void SetAnchor(const Vector2& a);
    Vector2 connectedAnchor() const { return connectedAnchor_; }
    // Turns autoConfigureConnectedAnchor off.
    void SetConnectedAnchor(const Vector2& a);
    bool autoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor_; }
    void SetAutoConfigureConnectedAnchor(bool on);

    template <class V> void AnchorFields(V& v) {
        BaseFields(v);
        v("anchor", anchor_);
        v("connectedAnchor", connectedAnchor_);
        v("autoConfigureConnectedAnchor", autoConfigureConnectedAnchor_);
    }

protected:
    // World points of both anchors (configuring the connected one when asked to).
    void WorldAnchors(b2Body* self, b2Body* other, Vector2& selfWorld, Vector2& otherWorld);

    Vector2 anchor_{0, 0};
    Vector2 connectedAnchor_{0, 0};
    bool autoConfigureConnectedAnchor_ = true;
};

}  // namespace skarvel
