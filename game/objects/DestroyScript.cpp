#include "game/objects/DestroyScript.h"

#include "engine/content/Registry.h"

namespace skarvel {

void DestroyScript::Destroy() {
    if (Object* o = objectToDestroy.get()) ::skarvel::Destroy(o);
}

}  // namespace skarvel
