#include "engine/physics/Effector2D.h"

#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

void Effector2D::OnEnable() { detail::PhysicsWorld::Get().AddEffector(*this); }
void Effector2D::OnDisable() { detail::PhysicsWorld::Get().RemoveEffector(*this); }

}  // namespace skarvel
