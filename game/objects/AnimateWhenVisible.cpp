#include "game/objects/AnimateWhenVisible.h"

#include "engine/animation/Animator.h"

namespace skarvel {

void AnimateWhenVisible::Awake() { anim_ = Ref<Animator>(GetComponentInParent<Animator>(true)); }

void AnimateWhenVisible::OnBecameVisible() {
    if (Animator* a = anim_.get()) a->SetEnabled(true);
}

void AnimateWhenVisible::OnBecameInvisible() {
    if (Animator* a = anim_.get()) a->SetEnabled(false);
}

}  // namespace skarvel
