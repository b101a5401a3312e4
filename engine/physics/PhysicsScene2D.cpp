#include "engine/physics/PhysicsScene2D.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

using detail::PhysicsWorld;

PhysicsScene2D PhysicsScene2D::CreateSeparate(int mirroredLayers) {
    return PhysicsScene2D(PhysicsWorld::Get().CreateSeparate(uint32_t(mirroredLayers)).id());
}

PhysicsScene2D PhysicsScene2D::Of(const Object& object) { return PhysicsScene2D(PhysicsWorld::Of(object).id()); }

bool PhysicsScene2D::isValid() const { return PhysicsWorld::Get().Find(id_) != nullptr; }

size_t PhysicsScene2D::bodyCount() const {
    PhysicsWorld* w = PhysicsWorld::Get().Find(id_);
    return w ? w->bodyCount() : 0;
}

size_t PhysicsScene2D::mirroredColliderCount() const {
    PhysicsWorld* w = PhysicsWorld::Get().Find(id_);
    return w ? w->mirrorCount() : 0;
}

PhysicsScene2D::Scope::Scope(PhysicsScene2D scene) {
    PhysicsWorld* w = PhysicsWorld::Get().Find(scene.id_);
    if (!w) {
        Log::Error("PhysicsScene2D.Scope: the scene is gone; objects go to the main scene");
        return;
    }
    PhysicsWorld::PushScope(*w);
    pushed_ = true;
}

PhysicsScene2D::Scope::~Scope() {
    if (pushed_) PhysicsWorld::PopScope();
}

}  // namespace skarvel
