#pragma once
// PhysicsMaterial2D: a collider surface's friction and bounciness.
#include <memory>

#include "engine/content/Record.h"

namespace skarvel {

// Surface of a collider: friction and bounce. Shared by reference; a collider reads it when it
// enters the simulation, so a changed material takes effect once the collider is re-enabled.
class PhysicsMaterial2D final : public Record {
public:
    float friction = 0.4f;
    float bounciness = 0.0f;

    PhysicsMaterial2D() = default;
    PhysicsMaterial2D(float f, float b) : friction(f), bounciness(b) {}

    // A private copy that the caller owns (a collider only keeps a weak reference to it).
    std::unique_ptr<PhysicsMaterial2D> Clone() const {
        auto m = std::make_unique<PhysicsMaterial2D>(friction, bounciness);
        m->name = name;
        return m;
    }

    template <class V> void Fields(V& v) {
        v("friction", friction);
        v("bounciness", bounciness);
    }
};

}  // namespace skarvel
