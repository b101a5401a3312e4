#include "game/vehicles/RustyScript.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/SpringJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"

namespace skarvel {

namespace {
constexpr int TerrainMask = 1 << VehicleLayers::Terrain;

HingeJoint2D* HingeOfChild(Object* root, const char* name) {
    Transform* t = root->transform().Find(name);
    return t ? t->object()->GetComponent<HingeJoint2D>() : nullptr;
}

void SetMotor(HingeJoint2D* joint, const RustyScript::Motor& m) {
    if (!joint) return;
    JointMotor2D motor;
    motor.motorSpeed = m.speed;
    motor.maxMotorTorque = m.torque;
    if (joint->useMotor() && joint->motor() == motor) return;
    joint->SetMotor(motor);  // setting a motor switches it on
}

// Angle in (-180, 180].
float Wrap180(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}
}  // namespace

void RustyScript::Awake() {
    CarScript::Awake();
    stopEngine = {0.0f, minMotorTorque + deltaMotorTorque * engineUpdate};
    stopEngineMax = {0.0f, 10000.0f};

    // The first particle system is the wheel dust, a second one the exhaust smoke.
    auto systems = object()->GetComponentsInChildren<ParticleSystem>(true);
    if (!systems.empty()) rearParticles = Ref<ParticleSystem>(systems[0]);
    if (systems.size() >= 2) {
        smokeParticles = Ref<ParticleSystem>(systems[1]);
        smokeParticlesEnabled = true;
    }

    if (Transform* t = transform().Find("axel_front")) frontAxelObject = Ref<Object>(t->object());
    if (Transform* t = transform().Find("axel_rear")) rearAxelObject = Ref<Object>(t->object());
    frontAxel = Ref<HingeJoint2D>(HingeOfChild(object(), "axel_front"));
    rearAxel = Ref<HingeJoint2D>(HingeOfChild(object(), "axel_rear"));
    // A new vehicle stands braked.
    SetMotor(frontAxel.get(), stopEngine);
    SetMotor(rearAxel.get(), stopEngineMax);
}

void RustyScript::Start() { ApplyUpgrades(); }

void RustyScript::ApplyUpgrades() {
    CarScript::ApplyUpgrades();
    if (!object()->isTemplate()) Setup();
}

void RustyScript::Setup() {
    Object* body = chassis.get();
    Object* front = frontWheel.get();
    Object* rear = rearWheel.get();
    if (!body || !front || !rear) return;
    suspension.clear();
    for (SpringJoint2D* s : body->GetComponents<SpringJoint2D>()) suspension.push_back(Ref<SpringJoint2D>(s));
    frontWheelCollider = Ref<CircleCollider2D>(front->GetComponent<CircleCollider2D>());
    rearWheelCollider = Ref<CircleCollider2D>(rear->GetComponent<CircleCollider2D>());
    vehicleRigidBody = Ref<Rigidbody2D>(body->GetComponent<Rigidbody2D>());
    CircleCollider2D* fc = frontWheelCollider.get();
    CircleCollider2D* rc = rearWheelCollider.get();
    if (!fc || !rc) return;

    rearWheelCircumference = rear->transform().localScale().x * rc->radius() * 2.0f * 3.1415927f;

    // One private material for both tyres, so the upgrade does not leak into the shared asset.
    auto tyre = fc->sharedMaterial() ? fc->sharedMaterial()->Clone() : std::make_unique<PhysicsMaterial2D>();
    tyre->friction = minWheelFriction + (maxWheelFriction - minWheelFriction) * tiresUpdate;
    for (CircleCollider2D* c : {fc, rc}) {
        // A collider reads its material when it enters the simulation.
        c->SetEnabled(false);
        c->SetSharedMaterial(tyre.get());
        c->SetEnabled(true);
    }
    tyreMaterial = std::move(tyre);

    rearEngineForward = {minMotorSpeed + deltaMotorSpeed * engineUpdate, minMotorTorque + deltaMotorTorque * engineUpdate};
    rearEngineReverse = {-rearEngineForward.speed, rearEngineForward.torque};
    float ratio = fc->radius() != 0.0f ? rc->radius() / fc->radius() : 1.0f;
    frontEngineForward = {rearEngineForward.speed * ratio, rearEngineForward.torque * fwdUpdate};
    frontEngineReverse = {-frontEngineForward.speed, frontEngineForward.torque};

    const float s = suspensionUpdate;
    if (suspension.size() >= 1) {
        if (SpringJoint2D* rearSpring = suspension[0].get()) {
            rearSpring->SetFrequency(minRearSuspFreq + deltaRearSuspFreq * s);
            rearSpring->SetDistance(minRearSuspLength + deltaRearSuspLength * s);
            rearSpring->SetDampingRatio(minSuspensionDamping + deltaSuspensionDamping * s);
            if (suspension.size() >= 2) {
                if (SpringJoint2D* frontSpring = suspension[1].get()) {
                    frontSpring->SetFrequency(minFrontSuspFreq + deltaFrontSuspFreq * s);
                    frontSpring->SetDistance(minFrontSuspLength + deltaFrontSuspLength * s);
                    frontSpring->SetDampingRatio(rearSpring->dampingRatio());
                }
            }
        }
    }
    if (Rigidbody2D* rb = vehicleRigidBody.get()) {
        rb->SetAngularDrag(minVehicleAngularDamping + deltaVehicleAngluarDamping * s);
        rb->SetCenterOfMass(centerOfMassDelta * s);
    }
    angularForceInAir = minAngularForceInAir + deltaAngularForceInAir * s;
    if (invertedTilt) angularForceInAir = -angularForceInAir;
}

void RustyScript::SetParticleColor(const Color& color) {
    if (ParticleSystem* p = rearParticles.get()) p->main.startColor = MinMaxColor(color);
}

void RustyScript::Unleash() {
    if (HingeJoint2D* f = frontAxel.get()) f->SetUseMotor(false);
    if (HingeJoint2D* r = rearAxel.get()) r->SetUseMotor(false);
    parked = false;
}

void RustyScript::EnableHeadlights(bool turnOn) {
    for (auto& light : vehicleLights)
        if (Object* o = light.get()) o->SetActive(turnOn);
}

float RustyScript::maxWheelSpeed() const {
    return std::max(std::fabs(rearEngineForward.speed), std::fabs(frontEngineForward.speed));
}

HingeJoint2D* RustyScript::axle(bool front) const { return front ? frontAxel.get() : rearAxel.get(); }

Rigidbody2D* RustyScript::chassisBody() const { return vehicleRigidBody.get(); }

void RustyScript::FixedUpdate() {
    CarScript::FixedUpdate();
    Rigidbody2D* body = vehicleRigidBody.get();
    Rigidbody2D* rearBody = rearWheelBody.get();
    Rigidbody2D* frontBody = frontWheel ? frontWheel->GetComponent<Rigidbody2D>() : nullptr;
    CircleCollider2D* fc = frontWheelCollider.get();
    CircleCollider2D* rc = rearWheelCollider.get();
    if (!body || !rearBody || !fc || !rc) return;

    downForceVector.y = -std::fabs(body->velocity().x) * downForceCoeficient;
    rearBody->AddForce(downForceVector);
    if (frontBody) frontBody->AddForce(downForceVector);

    if (ParticleSystem* dust = rearParticles.get()) {
        float slip = 0.0f;
        bool onTerrain = rc->IsTouchingLayers(TerrainMask);
        if (onTerrain) {
            slip = std::fabs(rearWheelCircumference * 1.1f * rearBody->angularVelocity() / 360.0f) -
                   glm::length(rearBody->velocity());
        }
        if (onTerrain && slip > 0.0f) {
            dust->emission.rateOverTime = MinMaxFloat(slip * 8.0f);
            dust->emission.enabled = true;
            dust->main.startSpeed = MinMaxFloat(slip);
        } else {
            dust->emission.enabled = false;
        }
    }

    vehicleOnGround = fc->IsTouchingLayers() || rc->IsTouchingLayers();

    bool working = false;
    bool pedals = true;
    if (go) {
        parked = false;
        SetMotor(frontAxel.get(), frontEngineForward);
        SetMotor(rearAxel.get(), rearEngineForward);
        if (!vehicleOnGround) body->AddTorque(angularForceInAir);
        working = true;
    } else if (!stop) {
        if (!parked) Unleash();
        working = false;
        pedals = false;
    } else {
        parked = false;
        working = false;
    }

    if (pedals && stop) {
        SetMotor(frontAxel.get(), frontEngineReverse);
        SetMotor(rearAxel.get(), rearEngineReverse);
        float angle = Wrap180(body->rotation());
        float vx = body->velocity().x;
        bool airborneBrake = false;
        if (angle > -90.0f && vx > 1.0f) {
            if (vehicleOnGround) {
                SetMotor(frontAxel.get(), stopEngine);
                SetMotor(rearAxel.get(), stopEngineMax);
            } else {
                body->AddTorque(-angularForceInAir);
                working = true;
                airborneBrake = true;
            }
        } else {
            working = true;
        }
        if (!airborneBrake && !vehicleOnGround) body->AddTorque(-angularForceInAir);
    }

    if (smokeParticlesEnabled) {
        if (ParticleSystem* smoke = smokeParticles.get()) {
            smoke->main.startLifetime = MinMaxFloat(working ? 0.3f : 0.7f);
            smoke->emission.rateOverTime = MinMaxFloat(working ? 20.0f : 10.0f);
        }
    }
}

}  // namespace skarvel
