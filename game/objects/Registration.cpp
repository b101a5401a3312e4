#include "game/objects/Registration.h"

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/Registration.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Registration.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RenderSettings.h"
#include "game/objects/AlphaEffect.h"
#include "game/objects/AnimationEventListener.h"
#include "game/objects/DestroyScript.h"
#include "game/objects/DestroyScriptAfterTime.h"
#include "game/objects/LeafScript.h"
#include "game/objects/NestedTemplateScript.h"
#include "game/objects/QualityScript.h"
#include "game/objects/RotatorScript.h"
#include "game/objects/SwapChildUVs.h"

namespace skarvel {

void RegisterGameObjectsTypes() {
    RegisterRenderTypes();
    RegisterAnimationTypes();
    TypeRegistry::RegisterComponent<AnimationEventListener>("AnimationEventListener");
    // Event handlers add up rather than replace each other: list them once.
    static const bool handlersAdded =
        AnimationEventHandlers::Register("OnAnimationEvent", &AnimationEventListener::OnAnimationEvent);
    (void)handlersAdded;
    TypeRegistry::RegisterComponent<DestroyScript>("DestroyScript");
    TypeRegistry::RegisterComponent<LeafScript>("LeafScript");
    TypeRegistry::RegisterComponent<NestedTemplateScript>("NestedTemplateScript");
    TypeRegistry::RegisterComponent<SwapChildUVs>("SwapChildUVs");
    TypeRegistry::RegisterComponent<DestroyScriptAfterTime>("DestroyScriptAfterTime");
    TypeRegistry::RegisterComponent<RotatorScript>("RotatorScript");
    TypeRegistry::RegisterComponent<AlphaEffect>("AlphaEffect");
    TypeRegistry::RegisterComponent<QualityScript>("QualityScript");
}

}  // namespace skarvel
