#include "game/objects/AnimationEventListener.h"

#include "engine/animation/AnimationEvents.h"
#include "engine/content/Registry.h"

namespace skarvel {

SKARVEL_COMPONENT(AnimationEventListener)
SKARVEL_ANIMATION_EVENT(AnimationEventListener, OnAnimationEvent)

}  // namespace skarvel
