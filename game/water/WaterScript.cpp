#include "game/water/WaterScript.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Resources.h"
#include "engine/core/Time.h"
#include "engine/physics/AreaEffector2D.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderResources.h"
#include "game/ride/LevelManager.h"

namespace skarvel {

WaterMeshData WaterScript::BuildMesh(const WaterRect& r, float width) { return BuildPoolMesh(r, width); }

void WaterScript::Awake() {
    AttachPoolMesh(object(), rect, width, material.get());

    AreaEffector2D* effector = GetComponent<AreaEffector2D>();
    if (!effector) effector = object()->AddComponent<AreaEffector2D>();
    effector->useColliderMask = false;
    effector->forceAngle = 90.0f;
    effector->forceMagnitude = forceMagnitude;
    effector->drag = drag;
    effector->forceTarget = EffectorForceTarget2D::Collider;

    BoxCollider2D* box = GetComponent<BoxCollider2D>();
    if (!box) box = object()->AddComponent<BoxCollider2D>();
    box->SetIsTrigger(true);
    box->SetUsedByEffector(true);
}

namespace {
// Whether any camera sees part of `b`. Worked out when asked, so it holds headless too, where no
// drawing pass keeps the renderers' visibility up to date.
bool SeenByACamera(const Bounds& b) {
    for (Camera* cam : Camera::allCameras()) {
        if (!cam || !cam->isActiveAndEnabled()) continue;
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        bool inFront = false;
        for (int i = 0; i < 8; ++i) {
            Vector3 corner{i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y, i & 4 ? b.max().z : b.min().z};
            Vector3 v = cam->WorldToViewportPoint(corner);
            if (v.z <= 0.0f) continue;
            inFront = true;
            x0 = std::min(x0, v.x);
            y0 = std::min(y0, v.y);
            x1 = std::max(x1, v.x);
            y1 = std::max(y1, v.y);
        }
        if (inFront && x1 >= 0.0f && x0 <= 1.0f && y1 >= 0.0f && y0 <= 1.0f) return true;
    }
    return false;
}
}  // namespace

float WaterScript::surfaceY() const { return rect.yMax() + transform().position().y; }

void WaterScript::OnTriggerEnter2D(Collider2D* other) {
    Rigidbody2D* body = other ? other->attachedRigidbody() : nullptr;
    if (!body) return;
    const Vector2 v = body->velocity();
    const float s = v.x * v.x + v.y * v.y;
    if (Time::time() <= timeSinceSplash || s < impactThreshold) return;
    if (Object* fx = waterSplashFX.get()) {
        Vector3 at{other->transform().position().x, surfaceY(), 0.0f};
        Instantiate(fx, at, Euler(0.0f, s, std::atan2(-v.x, -v.y) * 57.29f));
    }
    if (sfx && levelManager) {
        MeshRenderer* renderer = GetComponent<MeshRenderer>();
        if (renderer && renderer->enabled() && SeenByACamera(renderer->bounds())) levelManager->PlaySfxClip(sfx.get(), 1.0f);
    }
    timeSinceSplash = Time::time() + 1.0f;
}

}  // namespace skarvel
