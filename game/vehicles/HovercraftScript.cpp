#include "game/vehicles/HovercraftScript.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/vehicles/HovercraftCushion.h"

namespace skarvel {

void HovercraftScript::ConfigureCushionLayer() {
    const int cushion = PhysicsLayers::HovercraftCushion;
    for (int other : {PhysicsLayers::Vehicle, PhysicsLayers::Driver, PhysicsLayers::InteractiveObject, cushion,
                      PhysicsLayers::Ghost})
        Physics2D::IgnoreLayerCollision(cushion, other, true);
}

void HovercraftScript::Awake() {
    CarScript::Awake();
    ConfigureCushionLayer();
    HovercraftCushion* first = cushions.empty() ? nullptr : cushions[0].get();
    int layer = first ? first->object()->layer : Physics2D::NameToLayer("HovercraftCushion");
    layerToIgnore = layer >= 0 ? Physics2D::GetLayerCollisionMask(layer) : 0;
    if (Object* c = chassis.get()) vehicleRigidBody = Ref<Rigidbody2D>(c->GetComponent<Rigidbody2D>());
    // Parked: held where it was put until a pedal is pressed.
    if (Rigidbody2D* rb = vehicleRigidBody.get()) rb->SetConstraints(RigidbodyConstraints2D::FreezePositionX);
}

void HovercraftScript::Start() {
    ApplyUpgrades();
    if (Rigidbody2D* rb = vehicleRigidBody.get()) {
        rb->SetVelocity({0, 0});
        rb->SetAngularVelocity(0);
    }
}

void HovercraftScript::ApplyUpgrades() {
    CarScript::ApplyUpgrades();
    if (!object()->isTemplate()) Setup();
}

void HovercraftScript::Setup() {
    speedLimit = minSpeed + (maxSpeed - minSpeed) * engineUpdate;
    acceleration = minAcceleration + (maxAcceleration - minAcceleration) * fwdUpdate;
    const float s = suspensionUpdate;
    tiltForce = minTiltForce + (maxTiltForce - minTiltForce) * s;
    downForce = minDownForce + (maxDownForce - minDownForce) * s;
    groundDistance = minGroundDistance + (maxGroundDistance - minGroundDistance) * s;
    for (auto& c : cushions)
        if (HovercraftCushion* cushion = c.get()) cushion->autoAdjustInAir = s * autoTilt * 0.002f;
    if (invertedTilt) tiltForce = -tiltForce;
    angularDampimg = minAngularDamping + (maxAngluarDamping - minAngularDamping) * s;
    if (Rigidbody2D* rb = vehicleRigidBody.get()) {
        rb->SetAngularDrag(angularDampimg);
        rb->SetCenterOfMass(centerOfMassDelta * s);
    }
}

void HovercraftScript::SetParticleColor(const Color& color) {
    for (auto& c : cushions)
        if (HovercraftCushion* cushion = c.get()) cushion->SetParticleSystemColor(color);
}

void HovercraftScript::Unleash() {
    if (Rigidbody2D* rb = vehicleRigidBody.get()) rb->SetConstraints(0);
    parked = false;
}

void HovercraftScript::EnableHeadlights(bool turnOn) {
    for (auto& light : vehicleLights)
        if (Object* o = light.get()) o->SetActive(turnOn);
}

void HovercraftScript::FixedUpdate() {
    CarScript::FixedUpdate();
    appliedThrust = 0.0f;
    appliedTorque = 0.0f;
    Rigidbody2D* rb = vehicleRigidBody.get();
    if (!rb) return;
    rb->SetDrag(glm::length(rb->velocity()) > speedLimit ? 1.0f : 0.3f);

    const Vector2 at = rb->position();
    RaycastHit2D hit = Physics2D::Raycast(at, {0, -1}, 5.0f, layerToIgnore);
    const float h = hit && hit.distance != 0.0f ? hit.distance : groundDistance;
    const float ratio = groundDistance != 0.0f ? h / groundDistance : 1.0f;
    heightFactor = Mathf::Clamp(ratio * ratio * ratio, 0.0f, 1.0f);

    rb->AddForce({0, -downForce});
    if (!go && !stop) return;
    if (parked) Unleash();
    const float a = acceleration * (1.0f - 0.7f * heightFactor);
    if (go) {
        rb->AddRelativeForce({a, 0});
        rb->AddTorque(heightFactor * tiltForce);
        appliedThrust += a;
        appliedTorque += heightFactor * tiltForce;
    }
    if (stop) {
        rb->AddRelativeForce({-a, 0});
        rb->AddTorque(-heightFactor * tiltForce);
        appliedThrust -= a;
        appliedTorque -= heightFactor * tiltForce;
    }
}

void HovercraftScript::Update() {
    if (stop) propellerSpeed = -2000.0f;
    else if (go) propellerSpeed = 2000.0f;
    else propellerSpeed = 600.0f;
    if (Object* p = propeller.get()) {
        Transform& t = p->transform();
        t.SetLocalRotation(t.localRotation() * AngleAxis(propellerSpeed * Time::deltaTime(), {1, 0, 0}));
    }
}

}  // namespace skarvel
