#include "game/water/Registration.h"

#include "engine/content/Registry.h"
#include "game/ride/Registration.h"
#include "game/water/DockScript.h"
#include "game/water/WaterScript.h"
#include "game/water/WaterSplashFX.h"

namespace skarvel {

void RegisterGameWaterTypes() {
    RegisterGameRideTypes();
    TypeRegistry::RegisterComponent<WaterScript>("WaterScript");
    TypeRegistry::RegisterComponent<WaterSplashFX>("WaterSplashFX");
    TypeRegistry::RegisterComponent<DockScript>("DockScript");
}

}  // namespace skarvel
