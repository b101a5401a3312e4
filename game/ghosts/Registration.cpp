#include "game/ghosts/Registration.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsScene2D.h"
#include "engine/physics/Registration.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Projector.h"
#include "engine/render/Registration.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "game/core/Identifier.h"
#include "game/core/ManagerWrapper.h"
#include "game/core/ServerLink.h"
#include "game/ghosts/GhostManager.h"
#include "game/ghosts/GhostMetadataCodec.h"
#include "game/ghosts/GhostPosition.h"
#include "game/ghosts/GhostVehicle.h"
#include "game/vehicles/CarScript.h"
#include "game/vehicles/HeadCollisionScript.h"
#include "game/vehicles/Registration.h"

namespace skarvel {

void RegisterGameGhostsTypes() {
    RegisterGameVehiclesTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    TypeRegistry::RegisterComponent<GhostManagerImpl>("GhostManagerImpl");
    TypeRegistry::RegisterComponent<GhostVehicleRecorder>("GhostVehicleRecorder");
    TypeRegistry::RegisterComponent<GhostVehiclePlayer>("GhostVehiclePlayer");
    TypeRegistry::RegisterComponent<GhostRenderer>("GhostRenderer");
}

}  // namespace skarvel
