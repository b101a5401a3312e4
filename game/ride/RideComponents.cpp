#include "engine/content/Registry.h"
#include "game/ride/Celebration.h"
#include "game/ride/RideHud.h"

namespace skarvel {

SKARVEL_COMPONENT(Celebration)
SKARVEL_COMPONENT(RideHud)

}  // namespace skarvel
