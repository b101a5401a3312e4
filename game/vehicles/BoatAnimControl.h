#pragma once
// A rower in a boat, a level decoration: the boat drifts after a target object along x, rows
// while it lags behind, and turns round to face the way it goes.
#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {


class BoatAnimControl : public Component {
public:
    Ref<Transform> target;
    Ref<Transform> hat;
    Ref<Object> splashFX;  // optional

    template <class V> void Fields(V& v) {
        v("target", target);
        v("hat", hat);
        v("smoothTime", smoothTime);
        v("rotSmoothTime", rotSmoothTime);
        v("splashFX", splashFX);
    }

    // For the rowing animation's events: a splash at the boat, left behind in the scene.
    void Splash();

    void Awake() override;
    void Update() override;

    bool rowing() const { return rowing_; }
    float facing() const { return yAngle; }

private:
    float smoothTime = 2.0f;
    float yVelocity = 0.0f;
    float rotSmoothTime = 0.5f;
    float yRotation = 0.0f;
    Ref<Animator> anim;
    float rotationTarget = 0.0f;
    float yAngle = 0.0f;  // the local y rotation as last set
    bool rowing_ = false;
};

}  // namespace skarvel
