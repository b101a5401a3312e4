#include "game/flow/Registration.h"

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/Registration.h"
#include "engine/content/Registry.h"
#include "engine/ui/Registration.h"
#include "game/core/Registration.h"
#include "game/flow/SceneLoader.h"

namespace skarvel {

void RegisterGameFlowTypes() {
    RegisterGameCoreTypes();
    RegisterAnimationTypes();
    RegisterUiTypes();
    TypeRegistry::RegisterComponent<SceneLoader>("SceneLoader");
    // Event handlers add up rather than replace each other: list them once.
    static const bool handlersAdded =
        AnimationEventHandlers::Register("OnHideAnimationEnd", &SceneLoader::OnHideAnimationEnd);
    (void)handlersAdded;
}

}  // namespace skarvel
