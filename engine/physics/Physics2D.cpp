#include "engine/physics/Physics2D.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::FromB2;
using detail::PhysicsWorld;
using detail::ToB2;

namespace {

detail::PhysicsSettings& S() { return PhysicsWorld::Get().settings; }

bool ValidLayer(int layer, const char* what) {
    if (layer >= 0 && layer < 32) return true;
    Log::Error("Physics2D.", what, ": layer ", layer, " is not in 0..31");
    return false;
}

bool Queryable(const Collider2D* c, int mask) {
    if (!c) return false;
    if (!((uint32_t(mask) >> Mathf::Clamp(c->object()->layer, 0, 31)) & 1u)) return false;
    return !c->isTrigger() || S().queriesHitTriggers;
}

// The longest ray the solver is asked to trace for an unbounded cast.
constexpr float kLongestRay = 1e6f;

}  // namespace

Vector2 Physics2D::gravity() { return S().gravity; }

void Physics2D::SetGravity(const Vector2& g) {
    if (!detail::IsFinite(g)) {
        Log::Error("Physics2D.gravity must be finite; ignored");
        return;
    }
    S().gravity = g;
    PhysicsWorld::ForEachWorld([&](PhysicsWorld& world) {
        if (b2World* w = world.existingWorld()) {
            w->SetGravity(ToB2(g));
            // Resting bodies must notice a new gravity.
            for (b2Body* b = w->GetBodyList(); b; b = b->GetNext())
                if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
        }
    });
}

int Physics2D::subSteps() { return S().subSteps; }
void Physics2D::SetSubSteps(int n) { S().subSteps = std::max(1, n); }
int Physics2D::velocityIterations() { return S().velocityIterations; }
void Physics2D::SetVelocityIterations(int n) { S().velocityIterations = std::max(1, n); }
int Physics2D::positionIterations() { return S().positionIterations; }
void Physics2D::SetPositionIterations(int n) { S().positionIterations = std::max(1, n); }

bool Physics2D::allowSleeping() { return S().allowSleeping; }
void Physics2D::SetAllowSleeping(bool on) {
    S().allowSleeping = on;
    PhysicsWorld::ForEachWorld([&](PhysicsWorld& world) {
        if (b2World* w = world.existingWorld()) w->SetAllowSleeping(on);
    });
}

bool Physics2D::queriesHitTriggers() { return S().queriesHitTriggers; }
void Physics2D::SetQueriesHitTriggers(bool on) { S().queriesHitTriggers = on; }
bool Physics2D::queriesStartInColliders() { return S().queriesStartInColliders; }
void Physics2D::SetQueriesStartInColliders(bool on) { S().queriesStartInColliders = on; }

namespace {

// Each world reports only its own colliders: the mirrors of the main world's ground in a separate
// world are found there already.
class PointQuery final : public b2QueryCallback {
public:
    PointQuery(PhysicsWorld& w, b2Vec2 p, int mask) : world_(w), point_(p), mask_(mask) {}
    bool ReportFixture(b2Fixture* f) override {
        Collider2D* c = PhysicsWorld::ColliderOf(f);
        if (!world_.Owns(c) || !Queryable(c, mask_) || !f->TestPoint(point_)) return true;
        hit = c;
        return false;
    }
    Collider2D* hit = nullptr;

private:
    PhysicsWorld& world_;
    b2Vec2 point_;
    int mask_;
};

Collider2D* ColliderAt(const Vector2& p, int mask) {
    Collider2D* hit = nullptr;
    PhysicsWorld::ForEachWorld([&](PhysicsWorld& world) {
        b2World* w = world.existingWorld();
        if (hit || !w) return;
        PointQuery q(world, ToB2(p), mask);
        b2AABB box;
        box.lowerBound = ToB2(p) - b2Vec2(1e-4f, 1e-4f);
        box.upperBound = ToB2(p) + b2Vec2(1e-4f, 1e-4f);
        w->QueryAABB(&q, box);
        hit = q.hit;
    });
    return hit;
}

class ClosestRay final : public b2RayCastCallback {
public:
    ClosestRay(PhysicsWorld& w, int mask) : world_(w), mask_(mask) {}
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        Collider2D* c = PhysicsWorld::ColliderOf(f);
        if (!world_.Owns(c) || !Queryable(c, mask_)) return -1;  // look through it
        hit = c;
        this->point = point;
        this->normal = normal;
        this->fraction = fraction;
        return fraction;
    }
    Collider2D* hit = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;

private:
    PhysicsWorld& world_;
    int mask_;
};

}  // namespace

RaycastHit2D Physics2D::Raycast(const Vector2& origin, const Vector2& direction, float distance, int layerMask) {
    RaycastHit2D hit;
    if (!detail::IsFinite(origin) || !detail::IsFinite(direction) || std::isnan(distance) || distance < 0)
        return hit;
    float len = glm::length(direction);
    if (!(len > 0)) return hit;
    Vector2 dir = direction / len;
    if (S().queriesStartInColliders) {
        if (Collider2D* inside = ColliderAt(origin, layerMask)) {
            hit.collider = inside;
            hit.rigidbody = inside->attachedRigidbody();
            hit.point = origin;
            hit.normal = -dir;
            return hit;
        }
    }
    float reach = std::min(distance, kLongestRay);
    if (!(reach > 0)) return hit;
    // The closest hit over every world; on a tie the earlier world's.
    Collider2D* best = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;
    PhysicsWorld::ForEachWorld([&](PhysicsWorld& world) {
        b2World* w = world.existingWorld();
        if (!w) return;
        ClosestRay ray(world, layerMask);
        w->RayCast(&ray, ToB2(origin), ToB2(origin + dir * reach));
        if (ray.hit && (!best || ray.fraction < fraction)) {
            best = ray.hit;
            point = ray.point;
            normal = ray.normal;
            fraction = ray.fraction;
        }
    });
    if (!best) return hit;
    hit.collider = best;
    hit.rigidbody = best->attachedRigidbody();
    hit.point = FromB2(point);
    hit.normal = FromB2(normal);
    hit.distance = fraction * reach;
    hit.fraction = std::isinf(distance) ? 0.0f : hit.distance / distance;
    return hit;
}

Collider2D* Physics2D::OverlapPoint(const Vector2& point, int layerMask) {
    if (!detail::IsFinite(point)) return nullptr;
    return ColliderAt(point, layerMask);
}

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!ValidLayer(a, "IgnoreLayerCollision") || !ValidLayer(b, "IgnoreLayerCollision")) return;
    auto& m = S().masks;
    if (ignore) {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    PhysicsWorld::ForEachWorld([&](PhysicsWorld& w) { w.RefilterPair(a, b); });
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) {
    if (!ValidLayer(a, "GetIgnoreLayerCollision") || !ValidLayer(b, "GetIgnoreLayerCollision")) return false;
    return ((S().masks[a] >> b) & 1u) == 0;
}

int Physics2D::GetLayerCollisionMask(int layer) {
    if (!ValidLayer(layer, "GetLayerCollisionMask")) return 0;
    return int(S().masks[layer]);
}

void Physics2D::SetLayerCollisionMask(int layer, int mask) {
    if (!ValidLayer(layer, "SetLayerCollisionMask")) return;
    auto& m = S().masks;
    for (int other = 0; other < 32; ++other) {
        bool on = ((uint32_t(mask) >> other) & 1u) != 0;
        if (on) {
            m[layer] |= 1u << other;
            m[other] |= 1u << layer;
        } else {
            m[layer] &= ~(1u << other);
            m[other] &= ~(1u << layer);
        }
    }
    PhysicsWorld::ForEachWorld([](PhysicsWorld& w) { w.RefilterAll(); });
}

int Physics2D::NameToLayer(const std::string& name) {
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (S().names[i] == name) return i;
    return -1;
}

std::string Physics2D::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return "";
    return S().names[layer];
}

void Physics2D::SetLayerName(int layer, const std::string& name) {
    if (!ValidLayer(layer, "SetLayerName")) return;
    S().names[layer] = name;
}

int Physics2D::GetMask(std::initializer_list<const char*> names) {
    int mask = 0;
    for (const char* n : names) {
        int l = n ? NameToLayer(n) : -1;
        if (l >= 0) mask |= int(1u << l);
    }
    return mask;
}

void Physics2D::ResetSettings() {
    S().Reset();
    PhysicsWorld::ForEachWorld([](PhysicsWorld& world) {
        if (b2World* w = world.existingWorld()) {
            w->SetGravity(ToB2(S().gravity));
            w->SetAllowSleeping(S().allowSleeping);
        }
        world.RefilterAll();
    });
}

}  // namespace skarvel
