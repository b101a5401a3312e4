#include "game/vehicles/HovercraftCushion.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"

namespace skarvel {

namespace {
// Angle in degrees between two directions.
float AngleBetween(Vector2 a, Vector2 b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la <= 0.0f || lb <= 0.0f) return 0.0f;
    float c = Mathf::Clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
}
}  // namespace

void HovercraftCushion::Awake() {
    rb2D = Ref<Rigidbody2D>(GetComponentInParent<Rigidbody2D>(true));
    psDustParticles = Ref<ParticleSystem>(GetComponentInChildren<ParticleSystem>(true));
}

void HovercraftCushion::Start() {
    // A marker one unit below the cushion, riding with the chassis: the cushion's down.
    Object* marker = Object::Create("downVector");
    marker->transform().SetParent(transform().parent(), false);
    marker->transform().SetPosition(transform().position() + Vector3{0, -1, 0});
    downVector = Ref<Object>(marker);
    coushionHeight = glm::length(marker->transform().position() - transform().position()) * coushinHeightCoeficient;
    layerToIgnore = Physics2D::GetLayerCollisionMask(object()->layer);
}

void HovercraftCushion::SetParticleSystemColor(const Color& color) { cTerrain = Color{color.r, color.g, color.b, 0.7f}; }

void HovercraftCushion::FixedUpdate() {
    Object* marker = downVector.get();
    Rigidbody2D* rb = rb2D.get();
    if (!marker || !rb) return;
    const Vector3 origin = transform().position();
    down = marker->transform().position() - origin;
    RaycastHit2D hit = Physics2D::Raycast({origin.x, origin.y}, {down.x, down.y}, coushionHeight, layerToIgnore);
    if (hit) {
        hitDistance = hit.distance;
        hitPoint = {hit.point.x, hit.point.y, 0};
        hitNormal = {hit.normal.x, hit.normal.y, 0};
    } else {
        hitDistance = 0.0f;
        hitPoint = {0, 0, 0};
        hitNormal = {0, 0, 0};
    }
    float k = autoAdjustInAir;
    if (hit) {
        hitWater = hit.collider->isTrigger();
        const float gap = std::fabs(hitDistance - coushionHeight);
        const float c = gap * gap * gap;
        forceVector = -down * liftForce * c;
        const float len = glm::length(forceVector);
        if (len > forceMagnitudeLimit && len > 0.0f) forceVector *= forceMagnitudeLimit / len;
        // Water only lifts: it gives the chassis nothing to push sideways against.
        const Vector2 f = hitWater ? Vector2{0, forceVector.y} : Vector2{forceVector.x, forceVector.y};
        rb->AddForceAtPosition(f, {origin.x, origin.y});
        if (hitDistance == 0.0f) k = 0.01f;
    }
    const Vector2 d{down.x, down.y};
    rb->AddTorque(k * AngleBetween({0, -1}, d) * Mathf::Sign(-down.x));
}

void HovercraftCushion::Update() {
    if (hitDistance == 0.0f) hitDistance = 1.0f;
    const float y = Mathf::Clamp(hitDistance * 2.5f, 0.7f, 1.2f);
    const Vector3 target{2.1f - y, y, 2.1f - y};
    transform().SetLocalScale(transform().localScale() + (target - transform().localScale()) * 0.2f);
    if (Transform* mirror = symetryPillow.get()) mirror->SetLocalScale(target);

    if (hitDistance > 0.5f) hitNormal = -down;
    float a = std::atan2(hitNormal.y, hitNormal.x) * 57.29578f - 90.0f;
    if (Transform* parent = transform().parent()) {
        const float pz = parent->eulerAngles().z;
        a = pz + Mathf::Clamp(Mathf::DeltaAngle(pz, a), -10.0f, 10.0f);
    }
    transform().SetEulerAngles({0.0f, 0.0f, a});

    if (ParticleSystem* dust = psDustParticles.get()) {
        if (hitDistance < 0.7f && !hitWater) {
            dust->emission.enabled = true;
            dust->main.startColor = MinMaxColor(cTerrain);
            const float m = 1.7f - hitDistance;
            dust->main.startSpeedMultiplier = m;
            dust->main.startSizeMultiplier = m * 0.5f;
            dust->main.startLifetimeMultiplier = m;
        } else {
            dust->emission.enabled = false;
        }
    }
}

}  // namespace skarvel
