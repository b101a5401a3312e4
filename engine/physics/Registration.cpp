#include "engine/physics/Registration.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/physics/AreaEffector2D.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/BuoyancyEffector2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsMaterial2D.h"
#include "engine/physics/PlatformEffector2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/SpringJoint2D.h"
#include "engine/physics/detail/Geometry.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace skarvel {

void RegisterPhysicsTypes() {
    TypeRegistry::RegisterComponent<Rigidbody2D>("Rigidbody2D");
    TypeRegistry::RegisterComponent<AreaEffector2D>("AreaEffector2D");
    TypeRegistry::RegisterComponent<PlatformEffector2D>("PlatformEffector2D");
    TypeRegistry::RegisterComponent<BuoyancyEffector2D>("BuoyancyEffector2D");
    TypeRegistry::RegisterComponent<CircleCollider2D>("CircleCollider2D");
    TypeRegistry::RegisterComponent<PolygonCollider2D>("PolygonCollider2D");
    TypeRegistry::RegisterComponent<SpringJoint2D>("SpringJoint2D");
    TypeRegistry::RegisterComponent<BoxCollider2D>("BoxCollider2D");
    TypeRegistry::RegisterComponent<HingeJoint2D>("HingeJoint2D");
    TypeRegistry::RegisterRecord<PhysicsMaterial2D>("PhysicsMaterial2D");
    TypeRegistry::RegisterComponent<EdgeCollider2D>("EdgeCollider2D");
}

}  // namespace skarvel
