/*
 * Moves and turns the boat through one damping function, with a separate velocity kept between
 * frames for position and for angle. Update first moves the boat, then derives rowing, hat pose
 * and facing from the distance left; Splash works apart from it.
 */
#include "game/vehicles/BoatAnimControl.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/content/Resources.h"
#include "engine/core/Time.h"

namespace skarvel {

namespace {
// Critically damped approach to `target` over about `smoothTime` seconds, never overshooting.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // Approximates exp(-x), so the approach stays stable even for a long frame.
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step passed the target or started on it: the value then lands exactly there
    // and the velocity drops to zero.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = dt > 0.0f ? (out - target) / dt : 0.0f;
    }
    return out;
}
}  // namespace

void BoatAnimControl::Awake() {
    anim = Ref<Animator>(GetComponentInChildren<Animator>(true));
    yAngle = transform().localEulerAngles().y;
}

void BoatAnimControl::Update() {
    Transform* t = target.get();
    if (!t) return;
    const float dt = Time::deltaTime();
    Vector3 p = transform().position();
    const float tx = t->position().x;
    p.x = SmoothDamp(p.x, tx, yVelocity, smoothTime, dt);
    transform().SetPosition(p);

    // Measured after the move: a boat at 10 with its target at 6.5 still rows, at 7 it stops.
    rowing_ = std::fabs(p.x - tx) > 3.0f;
    if (Animator* a = anim.get()) a->SetBool("row", rowing_);
    if (Mathf::Sign(p.x - tx) > 0.0f) {
        rotationTarget = 0.0f;
        if (Transform* h = hat.get()) h->SetLocalEulerAngles({0, 25, 0});
    } else {
        rotationTarget = 180.0f;
        if (Transform* h = hat.get()) h->SetLocalEulerAngles({0, -75, 0});
    }
    const Vector3 e = transform().localEulerAngles();
    // Damped as a plain number without wrapping at 360, so a turn from 0 to 180 passes through 90.
    yAngle = SmoothDamp(yAngle, rotationTarget, yRotation, rotSmoothTime, dt);
    transform().SetLocalEulerAngles({e.x, yAngle, e.z});
}

void BoatAnimControl::Splash() {
    Object* fx = splashFX.get();
    if (!fx) return;
    // Parented to the boat only to take its place: the zero offset must be set before detaching,
    // and the unit scale after it, so that the boat's own scale does not count.
    Object* copy = Instantiate(fx, &transform());
    if (!copy) return;
    copy->transform().SetLocalPosition({0, 0, 0});
    copy->transform().SetLocalRotation(Quaternion{1, 0, 0, 0});
    copy->transform().SetParent(nullptr, true);
    copy->transform().SetLocalScale({1, 1, 1});
}

}  // namespace skarvel
