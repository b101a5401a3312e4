#include "engine/physics/Joint2D.h"

#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::FromB2;
using detail::PhysicsWorld;
using detail::ToB2;

namespace {
float InverseSubStep() {
    return float(std::max(1, PhysicsWorld::Get().settings.subSteps)) / Time::fixedDeltaTime();
}
}  // namespace

void Joint2D::OnEnable() { PhysicsWorld::For(*this).AddJoint(*this); }
void Joint2D::OnDisable() {
    if (world_) world_->RemoveJoint(*this);
}

void Joint2D::SetConnectedBody(Rigidbody2D* body) {
    connectedBody_ = body;
    warned_ = false;
    Rebuild();
}

void Joint2D::SetEnableCollision(bool on) {
    if (on == enableCollision_) return;
    enableCollision_ = on;
    Rebuild();
}

Rigidbody2D* Joint2D::attachedRigidbody() const { return GetComponent<Rigidbody2D>(); }

void Joint2D::Rebuild() {
    if (world_) world_->RebuildJoint(*this);
}

Vector2 Joint2D::reactionForce() const {
    // The solver reports the force on the connected side; this body feels the opposite.
    return joint_ ? -FromB2(joint_->GetReactionForce(InverseSubStep())) : Vector2{0, 0};
}

float Joint2D::reactionTorque() const { return joint_ ? -joint_->GetReactionTorque(InverseSubStep()) : 0.0f; }

void AnchoredJoint2D::SetAnchor(const Vector2& a) {
    if (!detail::IsFinite(a)) return;
    anchor_ = a;
    Rebuild();
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2& a) {
    if (!detail::IsFinite(a)) return;
    connectedAnchor_ = a;
    autoConfigureConnectedAnchor_ = false;
    Rebuild();
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool on) {
    if (on == autoConfigureConnectedAnchor_) return;
    autoConfigureConnectedAnchor_ = on;
    Rebuild();
}

void AnchoredJoint2D::WorldAnchors(b2Body* self, b2Body* other, Vector2& selfWorld, Vector2& otherWorld) {
    (void)self;
    Vector3 wa = transform().TransformPoint({anchor_.x, anchor_.y, 0});
    selfWorld = {wa.x, wa.y};
    (void)other;
    Rigidbody2D* conn = connectedBody();
    if (autoConfigureConnectedAnchor_) {
        if (conn) {
            Vector3 l = conn->transform().InverseTransformPoint(wa);
            connectedAnchor_ = {l.x, l.y};
        } else {
            connectedAnchor_ = selfWorld;
        }
    }
    if (conn) {
        Vector3 wb = conn->transform().TransformPoint({connectedAnchor_.x, connectedAnchor_.y, 0});
        otherWorld = {wb.x, wb.y};
    } else {
        otherWorld = connectedAnchor_;
    }
}

}  // namespace skarvel
