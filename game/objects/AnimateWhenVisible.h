#pragma once
// Runs an animation controller only while its object is on screen.
#include "engine/core/Component.h"
#include "engine/animation/Animator.h"
#include "engine/core/Object.h"

namespace skarvel {

class AnimateWhenVisible : public Component {
public:
    void Awake() override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;
    Animator* anim() const { return anim_.get(); }

private:
    Ref<Animator> anim_;
};

}  // namespace skarvel
