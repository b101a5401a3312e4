#include "engine/physics/SpringJoint2D.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Registry.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::ToB2;

namespace {
b2DistanceJoint* Distance(b2Joint* j) { return static_cast<b2DistanceJoint*>(j); }
// Far enough never to bind, small enough to keep the solver's arithmetic finite.
constexpr float kUnbounded = 1e6f;
}  // namespace

b2Joint* SpringJoint2D::Create(b2World& world, b2Body* self, b2Body* other) {
    Vector2 wa, wb;
    WorldAnchors(self, other, wa, wb);
    if (autoConfigureDistance_) distance_ = glm::distance(wa, wb);
    b2DistanceJointDef d;
    d.bodyA = self;
    d.bodyB = other;
    d.localAnchorA = self->GetLocalPoint(ToB2(wa));
    d.localAnchorB = other->GetLocalPoint(ToB2(wb));
    d.length = std::max(distance_, b2_linearSlop);
    d.collideConnected = enableCollision() || connectedBody() == nullptr;
    b2Joint* j = world.CreateJoint(&d);
    joint_ = j;
    ApplySpring();
    return j;
}

void SpringJoint2D::ApplySpring() {
    if (!joint_) return;
    auto* dj = Distance(joint_);
    float length = std::max(distance_, b2_linearSlop);
    dj->SetLength(length);
    dj->SetMinLength(b2_linearSlop);
    if (frequency_ > 0) {
        dj->SetMaxLength(kUnbounded);
        UpdateStiffness();
    } else {
        // Frequency 0: a rigid rod.
        dj->SetMaxLength(length);
        dj->SetMinLength(length);
        dj->SetStiffness(0);
        dj->SetDamping(0);
    }
}

void SpringJoint2D::UpdateStiffness() {
    auto* dj = Distance(joint_);
    float k = 0, c = 0;
    b2LinearStiffness(k, c, frequency_, std::max(0.0f, dampingRatio_), dj->GetBodyA(), dj->GetBodyB());
    dj->SetStiffness(k);
    dj->SetDamping(c);
}

// The masses may have changed since the last step; the frequency must not.
void SpringJoint2D::BeforeStep() {
    if (joint_ && frequency_ > 0) UpdateStiffness();
}

void SpringJoint2D::SetAutoConfigureDistance(bool on) {
    if (on == autoConfigureDistance_) return;
    autoConfigureDistance_ = on;
    if (on) Rebuild();
}

void SpringJoint2D::SetDistance(float d) {
    if (!std::isfinite(d)) return;
    distance_ = std::max(0.0f, d);
    autoConfigureDistance_ = false;
    ApplySpring();
    if (joint_) {
        joint_->GetBodyA()->SetAwake(true);
        joint_->GetBodyB()->SetAwake(true);
    }
}

void SpringJoint2D::SetFrequency(float hz) {
    if (!std::isfinite(hz)) return;
    frequency_ = std::max(0.0f, hz);
    ApplySpring();
}

void SpringJoint2D::SetDampingRatio(float r) {
    if (!std::isfinite(r)) return;
    dampingRatio_ = std::max(0.0f, r);
    if (joint_ && frequency_ > 0) UpdateStiffness();
}

}  // namespace skarvel
