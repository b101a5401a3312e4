#include "game/objects/DestroyScriptAfterTime.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"

namespace skarvel {

void DestroyScriptAfterTime::Start() { Destroy(object(), timeTillDestroy); }

}  // namespace skarvel
