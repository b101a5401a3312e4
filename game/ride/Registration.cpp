#include "game/ride/Registration.h"

#include "engine/audio/AudioSource.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PlatformEffector2D.h"
#include "engine/physics/Registration.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Registration.h"
#include "engine/render/RenderResources.h"
#include "engine/render/Screen.h"
#include "engine/render/TextMesh.h"
#include "engine/services/AnalyticsService.h"
#include "game/audio/AudioManager.h"
#include "game/audio/Registration.h"
#include "game/flow/Registration.h"
#include "game/core/AnalyticsHelper.h"
#include "game/core/AndroidHelper.h"
#include "game/core/PrefsHelper.h"
#include "game/core/Registration.h"
#include "game/core/Utility.h"
#include "game/ghosts/Registration.h"
#include "game/ride/AspectRatioZoomFix.h"
#include "game/ride/BillboardScript.h"
#include "game/ride/CameraScript.h"
#include "game/ride/Celebration.h"
#include "game/ride/CoinSpawner.h"
#include "game/ride/CollectableScript.h"
#include "game/ride/LevelManager.h"
#include "game/ride/MenuCameraScript.h"
#include "game/ride/ParallaxBackground.h"
#include "game/ride/RideHud.h"
#include "game/ride/RidePilot.h"
#include "game/ride/TerrainScript.h"
#include "game/server/Registration.h"
#include "game/server/ServerManager.h"
#include "game/vehicles/CarScript.h"
#include "game/vehicles/Registration.h"
#include "game/vehicles/RustyScript.h"

namespace skarvel {

void RegisterGameRideTypes() {
    RegisterGameFlowTypes();
    RegisterGameVehiclesTypes();
    RegisterGameGhostsTypes();
    RegisterGameServerTypes();
    RegisterGameCoreTypes();
    RegisterGameAudioTypes();
    RegisterRenderTypes();
    RegisterPhysicsTypes();
    TypeRegistry::RegisterComponent<BillboardScript>("BillboardScript");
    TypeRegistry::RegisterComponent<CoinScript>("CoinScript");
    TypeRegistry::RegisterComponent<FuelCanScript>("FuelCanScript");
    TypeRegistry::RegisterComponent<Checkpoint>("Checkpoint");
    TypeRegistry::RegisterComponent<Celebration>("Celebration");
    TypeRegistry::RegisterComponent<RideHud>("RideHud");
    TypeRegistry::RegisterComponent<RidePilot>("RidePilot");
    TypeRegistry::RegisterComponent<LevelManager>("LevelManager");
    TypeRegistry::RegisterComponent<TerrainScript>("TerrainScript");
    TypeRegistry::RegisterComponent<CoinPlaceholder>("CoinPlaceholder");
    TypeRegistry::RegisterComponent<CoinGroup>("CoinGroup");
    TypeRegistry::RegisterComponent<CoinSpawner>("CoinSpawner");
    TypeRegistry::RegisterComponent<ParallaxBackground>("ParallaxBackground");
    TypeRegistry::RegisterComponent<AspectRatioZoomFix>("AspectRatioZoomFix");
    TypeRegistry::RegisterComponent<MenuCameraScript>("MenuCameraScript");
    TypeRegistry::RegisterComponent<CameraScript>("CameraScript");
}

}  // namespace skarvel
