#include "engine/physics/Rigidbody2D.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::FromB2;
using detail::PhysicsWorld;
using detail::ToB2;

namespace {
bool Check(const Rigidbody2D& rb, float v, const char* what) {
    if (std::isfinite(v)) return true;
    Log::Error("Rigidbody2D on '", rb.name(), "': ", what, " must be a finite number; ignored");
    return false;
}
bool Check(const Rigidbody2D& rb, const Vector2& v, const char* what) {
    if (detail::IsFinite(v)) return true;
    Log::Error("Rigidbody2D on '", rb.name(), "': ", what, " must be finite; ignored");
    return false;
}
}  // namespace

namespace {
// The world the body simulates in; any will do while it is out of the simulation.
PhysicsWorld& In(PhysicsWorld* w) { return w ? *w : PhysicsWorld::Get(); }
}  // namespace

void Rigidbody2D::OnEnable() { PhysicsWorld::For(*this).AddBody(*this); }
void Rigidbody2D::OnDisable() {
    if (world_) world_->RemoveBody(*this);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (type == bodyType_) return;
    bodyType_ = type;
    In(world_).ChangeBodyType(*this);
}

float Rigidbody2D::mass() const {
    if (body_ && useAutoMass_ && bodyType_ == RigidbodyType2D::Dynamic) return body_->GetMass();
    return mass_;
}

void Rigidbody2D::SetMass(float m) {
    if (!Check(*this, m, "mass")) return;
    mass_ = std::max(m, 1e-4f);
    In(world_).ApplyMass(*this);
}

void Rigidbody2D::SetUseAutoMass(bool on) {
    useAutoMass_ = on;
    In(world_).ApplyMass(*this);
}

float Rigidbody2D::inertia() const {
    if (!body_ || body_->GetType() != b2_dynamicBody) return 0;
    return body_->GetInertia() - body_->GetMass() * b2Dot(body_->GetLocalCenter(), body_->GetLocalCenter());
}

void Rigidbody2D::SetDrag(float d) {
    if (!Check(*this, d, "drag")) return;
    drag_ = std::max(0.0f, d);
    if (body_) body_->SetLinearDamping(drag_);
}

void Rigidbody2D::SetAngularDrag(float d) {
    if (!Check(*this, d, "angular drag")) return;
    angularDrag_ = std::max(0.0f, d);
    if (body_) body_->SetAngularDamping(angularDrag_);
}

void Rigidbody2D::SetGravityScale(float s) {
    if (!Check(*this, s, "gravity scale")) return;
    gravityScale_ = s;
    if (body_) {
        body_->SetGravityScale(s);
        body_->SetAwake(true);
    }
}

void Rigidbody2D::SetConstraints(int bits) {
    bits &= RigidbodyConstraints2D::FreezeAll;
    if (bits == constraints_) return;
    constraints_ = bits;
    if (body_) {
        body_->SetAwake(true);
        In(world_).RebuildConstraints(*this);
    }
}

void Rigidbody2D::SetFreezeRotation(bool on) {
    SetConstraints(on ? constraints_ | RigidbodyConstraints2D::FreezeRotation
                      : constraints_ & ~RigidbodyConstraints2D::FreezeRotation);
}

Vector2 Rigidbody2D::centerOfMass() const {
    if (body_ && body_->GetType() == b2_dynamicBody) return FromB2(body_->GetLocalCenter());
    return customCenterOfMass_ ? centerOfMass_ : Vector2{0, 0};
}

void Rigidbody2D::SetCenterOfMass(const Vector2& local) {
    if (!Check(*this, local, "centre of mass")) return;
    centerOfMass_ = local;
    customCenterOfMass_ = true;
    In(world_).ApplyMass(*this);
}

void Rigidbody2D::ResetCenterOfMass() {
    customCenterOfMass_ = false;
    centerOfMass_ = {0, 0};
    In(world_).ApplyMass(*this);
}

Vector2 Rigidbody2D::worldCenterOfMass() const {
    if (body_) return FromB2(body_->GetWorldCenter());
    return GetRelativePoint(centerOfMass());
}

void Rigidbody2D::SetCollisionDetectionMode(CollisionDetectionMode2D mode) {
    collisionDetectionMode_ = mode;
    if (body_) body_->SetBullet(mode == CollisionDetectionMode2D::Continuous);
}

void Rigidbody2D::SetSleepMode(RigidbodySleepMode2D mode) {
    sleepMode_ = mode;
    if (body_) body_->SetSleepingAllowed(mode != RigidbodySleepMode2D::NeverSleep);
}

void Rigidbody2D::SetSimulated(bool on) {
    if (simulated_ == on) return;
    simulated_ = on;
    In(world_).ChangeSimulated(*this);
}

void Rigidbody2D::SetSharedMaterial(PhysicsMaterial2D* m) {
    sharedMaterial_ = m;
    for (Collider2D* c : colliders_) In(world_).RefreshMaterial(*c);
}

Vector2 Rigidbody2D::velocity() const { return body_ ? FromB2(body_->GetLinearVelocity()) : velocity_; }

void Rigidbody2D::SetVelocity(const Vector2& v) {
    if (!Check(*this, v, "velocity")) return;
    velocity_ = v;
    if (body_) body_->SetLinearVelocity(ToB2(v));
}

float Rigidbody2D::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * Mathf::Rad2Deg : angularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float w) {
    if (!Check(*this, w, "angular velocity")) return;
    angularVelocity_ = w;
    if (body_) body_->SetAngularVelocity(w * Mathf::Deg2Rad);
}

Vector2 Rigidbody2D::position() const {
    if (body_) return FromB2(body_->GetPosition());
    Vector3 p = transform().position();
    return {p.x, p.y};
}

float Rigidbody2D::rotation() const {
    if (body_) return body_->GetAngle() * Mathf::Rad2Deg;
    return detail::WorldAngle(transform()) * Mathf::Rad2Deg;
}

void Rigidbody2D::SetPosition(const Vector2& p) {
    if (!Check(*this, p, "position")) return;
    Transform& t = transform();
    t.SetPosition({p.x, p.y, t.position().z});
    In(world_).Teleport(*this);
}

void Rigidbody2D::SetRotation(float degrees) {
    if (!Check(*this, degrees, "rotation")) return;
    Transform& t = transform();
    Vector3 e = t.eulerAngles();
    t.SetRotation(Euler(e.x, e.y, degrees));
    if (body_) {
        In(world_).Teleport(*this);
        // Teleport keeps the angle continuous; the caller asked for this exact angle.
        body_->SetTransform(body_->GetPosition(), degrees * Mathf::Deg2Rad);
    }
}

void Rigidbody2D::MovePosition(const Vector2& target) {
    if (!Check(*this, target, "move target")) return;
    moveToPosition_ = true;
    moveTarget_ = target;
}

void Rigidbody2D::MoveRotation(float degrees) {
    if (!Check(*this, degrees, "move angle")) return;
    moveToRotation_ = true;
    moveAngle_ = degrees;
}

void Rigidbody2D::AddForce(const Vector2& force, ForceMode2D mode) {
    if (!body_ || !Check(*this, force, "force")) return;
    if (mode == ForceMode2D::Impulse) {
        body_->ApplyLinearImpulseToCenter(ToB2(force), true);
    } else {
        body_->ApplyForceToCenter(ToB2(force), true);
    }
}

void Rigidbody2D::AddRelativeForce(const Vector2& force, ForceMode2D mode) {
    if (!body_) return;
    AddForce(FromB2(body_->GetWorldVector(ToB2(force))), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2& force, const Vector2& point, ForceMode2D mode) {
    if (!body_ || !Check(*this, force, "force") || !Check(*this, point, "force position")) return;
    if (mode == ForceMode2D::Impulse) {
        body_->ApplyLinearImpulse(ToB2(force), ToB2(point), true);
    } else {
        body_->ApplyForce(ToB2(force), ToB2(point), true);
    }
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    if (!body_ || !Check(*this, torque, "torque")) return;
    if (mode == ForceMode2D::Impulse) {
        body_->ApplyAngularImpulse(torque, true);
    } else {
        body_->ApplyTorque(torque, true);
    }
}

void Rigidbody2D::Sleep() {
    if (body_) body_->SetAwake(false);
}

void Rigidbody2D::WakeUp() {
    if (body_ && body_->GetType() != b2_staticBody) body_->SetAwake(true);
}

bool Rigidbody2D::IsSleeping() const { return !body_ || !body_->IsAwake(); }

Vector2 Rigidbody2D::GetPoint(const Vector2& worldPoint) const {
    if (body_) return FromB2(body_->GetLocalPoint(ToB2(worldPoint)));
    float a = rotation() * Mathf::Deg2Rad;
    Vector2 d = worldPoint - position();
    return {std::cos(a) * d.x + std::sin(a) * d.y, -std::sin(a) * d.x + std::cos(a) * d.y};
}

Vector2 Rigidbody2D::GetRelativePoint(const Vector2& localPoint) const {
    if (body_) return FromB2(body_->GetWorldPoint(ToB2(localPoint)));
    float a = rotation() * Mathf::Deg2Rad;
    return position() + Vector2{std::cos(a) * localPoint.x - std::sin(a) * localPoint.y,
                                std::sin(a) * localPoint.x + std::cos(a) * localPoint.y};
}

Vector2 Rigidbody2D::GetPointVelocity(const Vector2& worldPoint) const {
    if (!body_) return velocity_;
    return FromB2(body_->GetLinearVelocityFromWorldPoint(ToB2(worldPoint)));
}

bool Rigidbody2D::IsTouchingLayers(int mask) const {
    for (Collider2D* c : colliders_)
        if (c->IsTouchingLayers(mask)) return true;
    return false;
}

}  // namespace skarvel
