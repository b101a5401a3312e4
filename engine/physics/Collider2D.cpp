/*
 * Keeps what the collider kinds have in common and passes changes on to the physics world.
 * Enabling adds the collider to a world and disabling removes it; in between, setters store their
 * value first and then ask the world to bring the simulation up to date. Touch queries read the
 * contact pairs and point tests the fixtures, while bounds works from GetShapes and the transform.
 */
#include "engine/physics/Collider2D.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::PhysicsWorld;

Object* Collision2D::gameObject() const { return collider ? collider->object() : nullptr; }
Transform* Collision2D::transform() const { return collider ? &collider->transform() : nullptr; }

Collider2D::Collider2D() : id_(PhysicsWorld::Get().NextColliderId()) {}  // one count for every world

namespace {
// The world the collider simulates in; any will do while it is out of the simulation.
PhysicsWorld& In(PhysicsWorld* w) { return w ? *w : PhysicsWorld::Get(); }
}  // namespace

void Collider2D::OnEnable() { PhysicsWorld::For(*this).AddCollider(*this); }
void Collider2D::OnDisable() {
    if (world_) world_->RemoveCollider(*this);
}

void Collider2D::SetIsTrigger(bool on) {
    // Reinserting ends contacts, so setting the same value again must not get that far.
    if (on == isTrigger_) return;
    isTrigger_ = on;
    // A trigger and a solid collider touch others differently: end the old contacts.
    In(world_).ReinsertCollider(*this);
}

void Collider2D::SetUsedByEffector(bool on) {
    usedByEffector_ = on;
    // Outside the simulation only the flag is stored.
    if (inWorld_) In(world_).LinkEffector(*this);
}

void Collider2D::SetOffset(const Vector2& o) {
    if (!detail::IsFinite(o)) {
        Log::Error("Collider on '", name(), "': offset must be finite; ignored");
        return;
    }
    offset_ = o;
    ShapeChanged();
}

void Collider2D::SetDensity(float d) {
    if (!std::isfinite(d)) {
        Log::Error("Collider on '", name(), "': density must be finite; ignored");
        return;
    }
    // Negative densities become 0. The finite test has to come first, since max alone would let
    // infinity through.
    density_ = std::max(0.0f, d);
    ShapeChanged();
}

void Collider2D::SetSharedMaterial(PhysicsMaterial2D* m) {
    sharedMaterial_ = m;
    In(world_).RefreshMaterial(*this);
}

void Collider2D::ShapeChanged() { In(world_).RebuildCollider(*this); }

// The collider's own material wins, then the body's, then a default of 0.4.
float Collider2D::friction() const {
    if (auto* m = sharedMaterial_.get()) return m->friction;
    if (Rigidbody2D* rb = attachedRigidbody())
        if (auto* m = rb->sharedMaterial()) return m->friction;
    return 0.4f;
}

float Collider2D::bounciness() const {
    if (auto* m = sharedMaterial_.get()) return m->bounciness;
    if (Rigidbody2D* rb = attachedRigidbody())
        if (auto* m = rb->sharedMaterial()) return m->bounciness;
    return 0.0f;
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    // In the simulation the stored body answers; outside it the hierarchy is searched on each
    // call.
    if (inWorld_) return attached_;
    return GetComponentInParent<Rigidbody2D>(true);
}

Bounds Collider2D::bounds() const {
    std::vector<Shape> shapes;
    GetShapes(shapes);
    Matrix4x4 m = transform().localToWorldMatrix();
    bool any = false;
    Vector3 lo{0, 0, 0}, hi{0, 0, 0};
    auto grow = [&](const Vector3& p) {
        // The first point starts the box; otherwise the zeros in lo and hi would stretch it to the
        // world origin.
        if (!any) {
            lo = hi = p;
            any = true;
        } else {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    };
    for (const Shape& s : shapes) {
        if (s.kind == Shape::Kind::Circle) {
            // The lengths of the first two columns are the x and y scales: scale (2, 3) and radius
            // 0.5 give 1.5.
            float scale = std::max(glm::length(Vector3(m[0])), glm::length(Vector3(m[1])));
            Vector3 c = Vector3(m * Vector4(s.center, 0, 1));
            float r = s.radius * scale;
            grow(c - Vector3(r, r, 0));
            grow(c + Vector3(r, r, 0));
        } else {
            for (const Vector2& p : s.points) grow(Vector3(m * Vector4(p, 0, 1)));
        }
    }
    if (!any) {
        Vector3 p = transform().position();
        return Bounds(p, {0, 0, 0});
    }
    return Bounds::FromMinMax(lo, hi);
}

bool Collider2D::IsTouching(const Collider2D* other) const {
    if (!other) return false;
    // A listed pair may have a count of 0, which is not touching.
    for (const detail::ContactPair* p : pairs_)
        if (p->count > 0 && p->Other(this) == other) return true;
    return false;
}

// Bit n of the mask stands for layer n: mask 5 accepts layers 0 and 2.
bool Collider2D::IsTouchingLayers(int mask) const {
    for (const detail::ContactPair* p : pairs_)
        if (p->count > 0 && ((uint32_t(mask) >> p->Other(this)->layer_) & 1u)) return true;
    return false;
}

// Without fixtures the answer is false.
bool Collider2D::OverlapPoint(const Vector2& point) const {
    for (b2Fixture* f : fixtures_)
        if (f->TestPoint(detail::ToB2(point))) return true;
    return false;
}

}  // namespace skarvel
