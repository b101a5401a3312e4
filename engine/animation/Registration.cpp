#include "engine/animation/Registration.h"

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/content/Registry.h"

namespace skarvel {

void RegisterAnimationTypes() {
    TypeRegistry::RegisterRecord<AnimationClip>("AnimationClip");
    TypeRegistry::RegisterRecord<AnimatorController>("AnimatorController");
    TypeRegistry::RegisterComponent<Animator>("Animator");
}

}  // namespace skarvel
