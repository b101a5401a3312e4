#include "engine/physics/HingeJoint2D.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::PhysicsWorld;
using detail::ToB2;

namespace {
b2RevoluteJoint* Revolute(b2Joint* j) { return static_cast<b2RevoluteJoint*>(j); }
}  // namespace

b2Joint* HingeJoint2D::Create(b2World& world, b2Body* self, b2Body* other) {
    Vector2 wa, wb;
    WorldAnchors(self, other, wa, wb);
    b2RevoluteJointDef d;
    d.bodyA = self;
    d.bodyB = other;
    d.localAnchorA = self->GetLocalPoint(ToB2(wa));
    d.localAnchorB = other->GetLocalPoint(ToB2(wb));
    d.referenceAngle = other->GetAngle() - self->GetAngle();
    // Without a connected body the other side is the world's static body, which carries every
    // world collider: those must still collide with this body.
    d.collideConnected = enableCollision() || connectedBody() == nullptr;
    d.enableMotor = useMotor_;
    d.motorSpeed = motor_.motorSpeed * Mathf::Deg2Rad;
    d.maxMotorTorque = std::max(0.0f, motor_.maxMotorTorque);
    d.enableLimit = useLimits_;
    d.lowerAngle = std::min(limits_.min, limits_.max) * Mathf::Deg2Rad;
    d.upperAngle = std::max(limits_.min, limits_.max) * Mathf::Deg2Rad;
    return world.CreateJoint(&d);
}

void HingeJoint2D::SetUseMotor(bool on) {
    useMotor_ = on;
    if (joint_) {
        Revolute(joint_)->EnableMotor(on);
        joint_->GetBodyA()->SetAwake(true);
        joint_->GetBodyB()->SetAwake(true);
    }
}

void HingeJoint2D::SetMotor(const JointMotor2D& m) {
    motor_ = m;
    useMotor_ = true;
    if (joint_) {
        auto* r = Revolute(joint_);
        r->SetMotorSpeed(m.motorSpeed * Mathf::Deg2Rad);
        r->SetMaxMotorTorque(std::max(0.0f, m.maxMotorTorque));
        r->EnableMotor(true);
    }
}

void HingeJoint2D::SetUseLimits(bool on) {
    useLimits_ = on;
    ApplyLimits();
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& l) {
    limits_ = l;
    ApplyLimits();
}

void HingeJoint2D::ApplyLimits() {
    if (!joint_) return;
    auto* r = Revolute(joint_);
    r->SetLimits(std::min(limits_.min, limits_.max) * Mathf::Deg2Rad, std::max(limits_.min, limits_.max) * Mathf::Deg2Rad);
    r->EnableLimit(useLimits_);
}

float HingeJoint2D::jointAngle() const { return joint_ ? Revolute(joint_)->GetJointAngle() * Mathf::Rad2Deg : 0.0f; }
float HingeJoint2D::jointSpeed() const { return joint_ ? Revolute(joint_)->GetJointSpeed() * Mathf::Rad2Deg : 0.0f; }

float HingeJoint2D::GetMotorTorque() const {
    if (!joint_) return 0;
    float inv = float(std::max(1, PhysicsWorld::Get().settings.subSteps)) / Time::fixedDeltaTime();
    return Revolute(joint_)->GetMotorTorque(inv);
}

}  // namespace skarvel
