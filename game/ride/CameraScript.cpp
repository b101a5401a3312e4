#include "game/ride/CameraScript.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"

namespace skarvel {

void CameraScript::Awake() {
    Camera* c = GetComponent<Camera>();
    if (!c) c = object()->AddComponent<Camera>();
    camera = Ref<Camera>(c);
    if (object()->CompareTag("Untagged")) object()->tag = "MainCamera";
}

namespace {
// The placements are made for screens between these shapes; anything wider or narrower is placed
// as the nearest of them (a very wide strip would otherwise put the camera in front of the track).
constexpr float NarrowestAspect = 9.0f / 16.0f;
constexpr float WidestAspect = 21.0f / 9.0f;
// How far the vehicle reaches behind and above its chassis, and how close to the view's edge it
// may come (viewport units), so that the lean ahead never pushes it out of a narrow view.
constexpr float VehicleBehind = 1.6f;
constexpr float VehicleAbove = 2.3f;
constexpr float VehicleBelow = 1.2f;
constexpr float EdgeMargin = 0.03f;
// Half the width of the finish gate.
constexpr float FinishHalfWidth = 1.5f;

// Viewport x of a point `rel` from the followed body with the camera at `offset` from it.
float ViewportX(const Camera& c, const Vector3& offset, const Vector3& rel) {
    Matrix4x4 view = glm::mat4_cast(glm::inverse(c.transform().rotation()));
    Vector3 v = Vector3(view * Vector4(rel - offset, 1.0f));
    float halfW = v.z * std::tan(glm::radians(c.fieldOfView) * 0.5f) * c.aspect();
    return v.z > 1e-4f ? (v.x / halfW + 1.0f) * 0.5f : -1.0f;
}
}  // namespace

void CameraScript::Start() {
    Camera* c = camera.get();
    if (!c) return;
    float aspect = c->aspect();
    aspectOffset = 1.0f - aspect;
    if (perspective) {
        c->orthographic = false;
        c->fieldOfView = 25.0f;
        const float shape = 1.0f - Mathf::Clamp(aspect, NarrowestAspect, WidestAspect);
        offset = cameraPosB + (cameraPosB - cameraPosA) * shape;
        transform().SetRotation(Euler(5.5f, -11.0f, -0.9f));
        KeepVehicleInView();
        KeepFinishInView();
        if (Object* sky = Object::Find("sky_texture")) {
            bgTexture = Ref<Object>(sky);
            sky->transform().SetLocalScale(bgScaleB + (bgScaleB - bgScaleA) * shape);
            CoverViewWithSky();
        }
    } else {
        c->orthographic = true;
        c->orthographicSize = (1.0f - aspect) * 3.5f + 4.0f;
    }
    Place();
}

void CameraScript::KeepVehicleInView() {
    Camera* c = camera.get();
    if (!c) return;
    // The camera leans ahead of the vehicle by standing to its right and turning left; on narrow
    // screens that lean is more than the view is wide. Lean less, just enough for the rear of the
    // vehicle to stay inside (the camera at rest, the nearest it comes).
    auto rearInside = [&](float x) {
        Vector3 o{x, offset.y, offset.z};
        for (float dy : {-VehicleBelow, VehicleAbove})
            if (ViewportX(*c, o, {-VehicleBehind, dy, 0}) < EdgeMargin) return false;
        return true;
    };
    if (rearInside(offset.x)) return;
    float lo = offset.x - 40.0f, hi = offset.x;  // lo: far enough left to see the rear
    for (int i = 0; i < 40; ++i) {
        float mid = (lo + hi) * 0.5f;
        (rearInside(mid) ? lo : hi) = mid;
    }
    offset.x = lo;
}

void CameraScript::KeepFinishInView() {
    Camera* c = camera.get();
    if (!c) return;
    // The camera stops at the finish's x and looks left of it; a narrow view would leave the
    // finish gate beyond its right edge, so such a camera stops a little past the finish.
    auto gateInside = [&](float beyond) {
        return ViewportX(*c, {beyond, offset.y, offset.z}, {FinishHalfWidth, 0, 0}) <= 1.0f - EdgeMargin;
    };
    finishBeyond_ = 0.0f;
    if (gateInside(0.0f)) return;
    float lo = 0.0f, hi = 40.0f;  // hi: far enough right to see the gate
    for (int i = 0; i < 40; ++i) {
        float mid = (lo + hi) * 0.5f;
        (gateInside(mid) ? hi : lo) = mid;
    }
    finishBeyond_ = hi;
}

void CameraScript::CoverViewWithSky() {
    Camera* c = camera.get();
    Object* sky = bgTexture.get();
    if (!c || !sky) return;
    auto* filter = sky->GetComponent<MeshFilter>();
    Mesh* mesh = filter ? filter->sharedMesh() : nullptr;
    if (!mesh) return;
    // The sky's holder follows the camera in x and y (the parallax background), so the sky keeps
    // its local x and y from the camera; its depth depends on how far the camera pulls back.
    const Bounds& b = mesh->bounds();
    Vector3 local = sky->transform().localPosition();
    Vector3 scale = sky->transform().localScale();
    Vector3 body = player ? player->transform().position() : Vector3{0, 0, 0};
    float skyZ = sky->transform().position().z;
    Quaternion rot = transform().rotation();
    float tanV = std::tan(glm::radians(c->fieldOfView) * 0.5f), tanH = tanV * c->aspect();
    float need = 0.0f;  // the factor the sky's scale must grow by
    for (float pull : {1.0f, 1.5f}) {
        float depth = skyZ - (body.z + offset.z * pull);
        if (depth <= 0) continue;
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) {
                Vector3 d = rot * Vector3(sx * tanH, sy * tanV, 1.0f);
                if (d.z <= 1e-4f) continue;
                Vector2 hit = Vector2(d.x, d.y) * (depth / d.z) - Vector2(local.x, local.y);
                // Edges of the scaled mesh on the hit's side.
                float ex = (hit.x < 0 ? b.min().x : b.max().x) * scale.x;
                float ey = (hit.y < 0 ? b.min().y : b.max().y) * scale.y;
                if (std::fabs(ex) > 1e-4f) need = std::max(need, hit.x / ex);
                if (std::fabs(ey) > 1e-4f) need = std::max(need, hit.y / ey);
            }
    }
    need *= 1.05f;  // a little beyond the corners
    if (need > 1.0f) sky->transform().SetLocalScale({scale.x * need, scale.y * need, scale.z});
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
    const float stopX = endPosition.x + finishBeyond_;
    if (t.x > stopX) {
        t.x = stopX;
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

}  // namespace skarvel
