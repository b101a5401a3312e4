#pragma once
// The one solver world of the running game, and the bookkeeping between it and the components:
// which bodies, colliders, joints and effectors are in the simulation, which collider pairs
// touch, and the callbacks waiting to be delivered.
#include <box2d/box2d.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/physics/Collision2D.h"

namespace skarvel {
class Rigidbody2D;
class Collider2D;
class Joint2D;
class Effector2D;
class Transform;
}  // namespace skarvel

namespace skarvel::detail {

// Two colliders that touch through one or more solver contacts.
struct ContactPair {
    Collider2D* a = nullptr;  // the one with the smaller id
    Collider2D* b = nullptr;
    uint64_t key = 0;
    int count = 0;         // touching solver contacts
    bool trigger = false;
    bool ended = false;    // count fell to 0: an exit, unless a contact begins again within `grace` sub-steps
    int grace = 0;
    bool passing = false;  // a platform effector lets this pair pass through
    Collider2D* Other(const Collider2D* c) const { return c == a ? b : a; }
};

struct PhysicsEvent {
    enum class Kind { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit, JointBreak };
    Kind kind = Kind::CollisionEnter;
    Ref<Collider2D> a, b;
    Ref<Rigidbody2D> bodyA, bodyB;
    Ref<Joint2D> joint;
    Vector2 velocityA{0, 0}, velocityB{0, 0};
    std::vector<ContactPoint2D> points;  // normals point from b towards a
    bool enabled = true;
};

struct PhysicsSettings {
    Vector2 gravity{0, -9.81f};
    int subSteps = 2;
    int velocityIterations = 8;
    int positionIterations = 3;
    bool allowSleeping = true;
    bool queriesHitTriggers = true;
    bool queriesStartInColliders = true;
    uint32_t masks[32];
    std::string names[32];
    PhysicsSettings() { Reset(); }
    void Reset();
};

class PhysicsWorld final : public EngineSystem, public b2ContactListener, public b2ContactFilter {
public:
    static PhysicsWorld& Get();
    PhysicsSettings settings;

    // The solver world, made on first use.
    b2World& world();
    b2World* existingWorld() { return world_.get(); }
    b2Body* ground();

    void AddBody(Rigidbody2D& rb);
    void RemoveBody(Rigidbody2D& rb);
    void ChangeBodyType(Rigidbody2D& rb);
    void ChangeSimulated(Rigidbody2D& rb);
    void ApplyMass(Rigidbody2D& rb);
    void RebuildConstraints(Rigidbody2D& rb);
    // Moves the body to its object's pose (after the object moved).
    void Teleport(Rigidbody2D& rb);

    void AddCollider(Collider2D& c);
    void RemoveCollider(Collider2D& c);
    // New shape or new place: built again, its contacts carry on.
    void RebuildCollider(Collider2D& c);
    // Out and back in: exits now, enters after the next step.
    void ReinsertCollider(Collider2D& c);
    void LinkEffector(Collider2D& c);
    // The collider's material changed: contacts made from now on use it.
    void RefreshMaterial(Collider2D& c);

    void AddJoint(Joint2D& j);
    void RemoveJoint(Joint2D& j);
    void RebuildJoint(Joint2D& j);

    void AddEffector(Effector2D& e);
    void RemoveEffector(Effector2D& e);

    // After the layer matrix changed: contacts of these layers are filtered again.
    void Refilter(uint32_t layerBits);
    // Delivers the waiting callbacks now, unless a delivery is already running.
    void Flush();

    void FixedStep(float dt) override;
    void OnReset() override;

    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    static Collider2D* ColliderOf(const b2Fixture* f) {
        return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
    }
    uint32_t NextColliderId() { return ++lastColliderId_; }

private:
    PhysicsWorld();
    ~PhysicsWorld() override;

    Rigidbody2D* NearestBody(const Collider2D& c, const Rigidbody2D* skip = nullptr) const;
    void BuildFixtures(Collider2D& c);
    void DestroyFixtures(Collider2D& c);
    void FinishPairs(Collider2D& c);
    void DetachJoints(b2Body* body);
    bool TryBuild(Joint2D& j);
    void Break(Joint2D& j);

    ContactPair& PairFor(Collider2D* x, Collider2D* y);
    ContactPair* FindPair(Collider2D* x, Collider2D* y);
    void ErasePair(ContactPair& p);
    void QueueEnter(ContactPair& p, b2Contact* contact, bool disabled);
    void QueueExit(ContactPair& p);
    void ResolveEnded();
    bool PlatformAllows(b2Contact* contact, Collider2D* ca, Collider2D* cb) const;

    template <class T> static void Register(std::vector<T*>& list, T& item);
    template <class T> static void Unregister(std::vector<T*>& list, T& item);

    void BeforeStep(float dt);
    void AfterStep();
    void WritePose(Rigidbody2D& rb);
    void Deliver(PhysicsEvent& e);

    std::unique_ptr<b2World> world_;
    b2Body* ground_ = nullptr;
    std::vector<Rigidbody2D*> bodies_;
    std::vector<Collider2D*> colliders_;
    std::vector<Joint2D*> joints_;
    std::vector<Joint2D*> pending_;
    std::vector<Effector2D*> effectors_;
    std::vector<Rigidbody2D*> nestedOrder_;
    bool nestedDirty_ = true;

    std::unordered_map<uint64_t, ContactPair> pairs_;
    std::vector<uint64_t> endedPairs_;
    std::unordered_set<b2Contact*> disabledContacts_;
    std::vector<PhysicsEvent> events_;
    bool delivering_ = false;
    uint32_t lastColliderId_ = 0;
};

b2Vec2 ToB2(const Vector2& v);
Vector2 FromB2(const b2Vec2& v);
bool IsFinite(const Vector2& v);
// Changes whenever a transform between `t` and `stop` (exclusive; the root when null) changes.
uint64_t ChainKey(const Transform& t, const Transform* stop);
// The rotation about z, in radians, of a transform's world rotation.
float WorldAngle(const Transform& t);

}  // namespace skarvel::detail
