#include "game/ride/CameraScript.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"

namespace skarvel {

void CameraScript::Awake() {
    Camera* c = GetComponent<Camera>();
    if (!c) c = object()->AddComponent<Camera>();
    camera = Ref<Camera>(c);
    if (object()->CompareTag("Untagged")) object()->tag = "MainCamera";
}

void CameraScript::Start() {
    Camera* c = camera.get();
    if (!c) return;
    float aspect = c->aspect();
    aspectOffset = 1.0f - aspect;
    if (perspective) {
        c->orthographic = false;
        c->fieldOfView = 25.0f;
        offset = cameraPosB + (cameraPosB - cameraPosA) * aspectOffset;
        transform().SetRotation(Euler(5.5f, -11.0f, -0.9f));
        if (Object* sky = Object::Find("sky_texture")) {
            bgTexture = Ref<Object>(sky);
            sky->transform().SetLocalScale(bgScaleB + (bgScaleB - bgScaleA) * aspectOffset);
        }
    } else {
        c->orthographic = true;
        c->orthographicSize = (1.0f - aspect) * 3.5f + 4.0f;
    }
    Place();
}

void CameraScript::Place() {
    Object* body = player.get();
    if (!body) return;
    smoothPosition = body->transform().position() + offset;
    transform().SetPosition(smoothPosition);
    placed_ = true;
}

Vector3 CameraScript::Target(const Vector3& body) const {
    Vector3 t = body + offset;
    if (t.x > endPosition.x) {
        t.x = endPosition.x;
        if (finished) t.y = endPosition.y + 2.0f;
    }
    return t;
}

Vector2 CameraScript::SmoothTimes(const Vector3& diff) {
    float k = Mathf::Clamp(3.0f / std::max(glm::length(diff), 0.001f), 0.0f, 1.0f);
    return {0.05f * k, 0.075f * k};
}

float CameraScript::SmoothStep(float current, float target, float smoothTime, float dt) {
    // The standard critically damped spring, one step from rest.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = omega * change * dt;
    float out = target + (change + temp) * e;
    // Never overshoot.
    if ((target - current > 0.0f) == (out > target)) out = target;
    return out;
}

void CameraScript::FixedUpdate() {
    Object* body = player.get();
    if (!body) return;
    // A follower handed its body after Start still starts on it rather than sweeping in.
    if (!placed_) Place();
    Vector3 target = Target(body->transform().position());
    Vector3 diff = target - smoothPosition;
    Vector2 times = SmoothTimes(diff);
    float dt = Time::fixedDeltaTime();
    Vector3 current = transform().position();
    Vector3 next;
    next.x = SmoothStep(current.x, target.x, times.x, dt);
    next.y = SmoothStep(current.y, target.y, times.y, dt);
    float zTarget = Mathf::Clamp((std::fabs(diff.x) + std::fabs(diff.y)) * 0.5f, 1.0f, 1.5f) * offset.z;
    next.z = SmoothStep(current.z, zTarget, 0.25f, dt);
    transform().SetPosition(next);
    smoothPosition = next;
}

SKARVEL_COMPONENT(CameraScript)

}  // namespace skarvel
