#pragma once
// Collision2D and ContactPoint2D: what a collision hook is told about a contact.
#include <vector>

#include "engine/core/Math.h"

namespace skarvel {

class Collider2D;
class Rigidbody2D;
class Object;
class Transform;

struct ContactPoint2D {
    Vector2 point{0, 0};
    Vector2 normal{0, 0};  // from the other collider towards this one
    float separation = 0;  // negative while overlapping
};

// What a collision callback receives, seen from the receiving collider: `collider` is the other
// one, `otherCollider` the receiver's own.
class Collision2D {
public:
    Collider2D* collider = nullptr;
    Collider2D* otherCollider = nullptr;
    Rigidbody2D* rigidbody = nullptr;       // the other collider's body, null for a world collider
    Rigidbody2D* otherRigidbody = nullptr;  // the receiver's body
    // Velocity of the receiver's body minus the other body's, when the contact began.
    Vector2 relativeVelocity{0, 0};
    // Contact points when the contact began; none for an exit, or when an effector let the
    // bodies pass through each other.
    std::vector<ContactPoint2D> contacts;
    // False when a platform effector disabled the contact.
    bool enabled = true;

    int contactCount() const { return int(contacts.size()); }
    const ContactPoint2D& GetContact(int i) const { return contacts.at(size_t(i)); }
    Object* gameObject() const;
    Transform* transform() const;
};

}  // namespace skarvel
