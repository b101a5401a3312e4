#include "game/ride/CameraScript.h"

#include "engine/content/Registry.h"

namespace skarvel {

SKARVEL_COMPONENT(CameraScript)

}  // namespace skarvel
