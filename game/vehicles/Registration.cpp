#include "game/vehicles/Registration.h"

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/Registration.h"
#include "engine/audio/Registration.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Registration.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/SpringJoint2D.h"
#include "engine/platform/QualitySettings.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Projector.h"
#include "engine/render/Registration.h"
#include "engine/render/Renderer.h"
#include "game/audio/AudioManager.h"
#include "game/audio/Registration.h"
#include "game/core/Registration.h"
#include "game/vehicles/AxleScript.h"
#include "game/vehicles/BoatAnimControl.h"
#include "game/vehicles/BlobShadowProjector.h"
#include "game/vehicles/CarScript.h"
#include "game/vehicles/DirtBikeScript.h"
#include "game/vehicles/HatFlap.h"
#include "game/vehicles/HeadCollisionScript.h"
#include "game/vehicles/HeadlightsOnOff.h"
#include "game/vehicles/HovercraftCushion.h"
#include "game/vehicles/HovercraftScript.h"
#include "game/vehicles/Lights.h"
#include "game/vehicles/PartPointing.h"
#include "game/vehicles/RustyScript.h"
#include "game/vehicles/SuspensionScript.h"
#include "game/vehicles/VibratingPartScript.h"

namespace skarvel {

void RegisterGameVehiclesTypes() {
    RegisterGameCoreTypes();
    RegisterGameAudioTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    RegisterAudioTypes();
    TypeRegistry::RegisterComponent<DirtBikeScript>("DirtBikeScript");
    TypeRegistry::RegisterComponent<BlobShadowProjector>("BlobShadowProjector");
    TypeRegistry::RegisterComponent<RustyScript>("RustyScript");
    TypeRegistry::RegisterComponent<Lights>("Lights");
    TypeRegistry::RegisterComponent<HeadlightsOnOff>("HeadlightsOnOff");
    TypeRegistry::RegisterComponent<SuspensionScript>("SuspensionScript");
    TypeRegistry::RegisterComponent<HatFlap>("HatFlap");
    TypeRegistry::RegisterComponent<HeadCollisionScript>("HeadCollisionScript");
    TypeRegistry::RegisterComponent<VibratingPartScript>("VibratingPartScript");
    TypeRegistry::RegisterComponent<AxleScript>("AxleScript");
    TypeRegistry::RegisterComponent<HovercraftScript>("HovercraftScript");
    TypeRegistry::RegisterComponent<HovercraftCushion>("HovercraftCushion");
    TypeRegistry::RegisterComponent<BoatAnimControl>("BoatAnimControl");
    RegisterAnimationTypes();
    // Event handlers add up rather than replace each other: list them once.
    static const bool handlersAdded = AnimationEventHandlers::Register("Splash", &BoatAnimControl::Splash);
    (void)handlersAdded;
}

}  // namespace skarvel
