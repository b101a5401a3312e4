#include "engine/physics/Effector2D.h"

#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

void Effector2D::OnEnable() { detail::PhysicsWorld::For(*this).AddEffector(*this); }
void Effector2D::OnDisable() {
    if (world_) world_->RemoveEffector(*this);
}

}  // namespace skarvel
