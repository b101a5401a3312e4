#include "engine/content/Registry.h"
#include "game/ride/Celebration.h"
#include "game/ride/RideHud.h"

namespace skarvel {

}  // namespace skarvel
