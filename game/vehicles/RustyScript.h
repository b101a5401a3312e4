#pragma once
// The vehicle component of every wheeled vehicle: two wheels on motor hinges ("axel_front",
// "axel_rear"), two springs on the chassis, a chassis body. Turns the pedals into wheel motors,
// brakes and air tilt, the upgrade fractions into motor, spring, friction and air-control values,
// and drives the wheel-dust and exhaust particles.
#include <memory>
#include <vector>

#include "game/vehicles/CarScript.h"

namespace skarvel {

class CircleCollider2D;
class HingeJoint2D;
class ParticleSystem;
class PhysicsMaterial2D;
class SpringJoint2D;

class RustyScript : public CarScript {
public:
    // A joint motor: speed in degrees per second, maximum torque.
    struct Motor {
        float speed = 0.0f;
        float torque = 0.0f;
        bool operator==(const Motor&) const = default;
    };

    float downForceCoeficient = 0.0f;
    float minMotorSpeed = -1500.0f;
    float deltaMotorSpeed = -1000.0f;
    float minMotorTorque = 50.0f;
    float deltaMotorTorque = 100.0f;
    float minFrontSuspFreq = 8.0f;
    float deltaFrontSuspFreq = 4.0f;
    float minFrontSuspLength = 0.3f;
    float deltaFrontSuspLength = -0.05f;
    float minRearSuspFreq = 8.0f;
    float deltaRearSuspFreq = 4.0f;
    float minRearSuspLength = 0.3f;
    float deltaRearSuspLength = -0.05f;
    float minSuspensionDamping = 1.0f;
    float deltaSuspensionDamping = 2.0f;
    float minVehicleAngularDamping = 0.2f;
    float deltaVehicleAngluarDamping = 1.0f;
    float minAngularForceInAir = 0.25f;
    float deltaAngularForceInAir = 1.0f;
    Vector2 centerOfMassDelta{0, 0};
    float minWheelFriction = 0.3f;
    float maxWheelFriction = 0.9f;

    template <class V> void Fields(V& v) {
        CarScript::Fields(v);
        v("downForceCoeficient", downForceCoeficient);
        v("minMotorSpeed", minMotorSpeed);
        v("deltaMotorSpeed", deltaMotorSpeed);
        v("minMotorTorque", minMotorTorque);
        v("deltaMotorTorque", deltaMotorTorque);
        v("minFrontSuspFreq", minFrontSuspFreq);
        v("deltaFrontSuspFreq", deltaFrontSuspFreq);
        v("minFrontSuspLength", minFrontSuspLength);
        v("deltaFrontSuspLength", deltaFrontSuspLength);
        v("minRearSuspFreq", minRearSuspFreq);
        v("deltaRearSuspFreq", deltaRearSuspFreq);
        v("minRearSuspLength", minRearSuspLength);
        v("deltaRearSuspLength", deltaRearSuspLength);
        v("minSuspensionDamping", minSuspensionDamping);
        v("deltaSuspensionDamping", deltaSuspensionDamping);
        v("minVehicleAngularDamping", minVehicleAngularDamping);
        v("deltaVehicleAngluarDamping", deltaVehicleAngluarDamping);
        v("minAngularForceInAir", minAngularForceInAir);
        v("deltaAngularForceInAir", deltaAngularForceInAir);
        v("centerOfMassDelta", centerOfMassDelta);
        v("minWheelFriction", minWheelFriction);
        v("maxWheelFriction", maxWheelFriction);
    }

    Object* player() const override { return chassis.get(); }
    float maxWheelSpeed() const override;
    void ApplyUpgrades() override;
    void SetParticleColor(const Color& color) override;
    void Unleash() override;
    void EnableHeadlights(bool turnOn);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    // Read-only views for the ride, the pilots and tests.
    bool onGround() const { return vehicleOnGround; }
    float airTorque() const { return angularForceInAir; }
    const Motor& forwardMotor(bool front) const { return front ? frontEngineForward : rearEngineForward; }
    const Motor& reverseMotor(bool front) const { return front ? frontEngineReverse : rearEngineReverse; }
    const Motor& brakeMotor(bool front) const { return front ? stopEngine : stopEngineMax; }
    HingeJoint2D* axle(bool front) const;
    Rigidbody2D* chassisBody() const;

private:
    void Setup();

    bool vehicleOnGround = false;
    float rearWheelCircumference = 0.0f;
    Ref<HingeJoint2D> rearAxel;
    Ref<HingeJoint2D> frontAxel;
    std::vector<Ref<SpringJoint2D>> suspension;
    Ref<Rigidbody2D> vehicleRigidBody;
    Ref<CircleCollider2D> frontWheelCollider;
    Ref<CircleCollider2D> rearWheelCollider;
    Ref<ParticleSystem> rearParticles;
    Ref<ParticleSystem> smokeParticles;
    bool smokeParticlesEnabled = false;
    Vector2 downForceVector{0, 0};
    float angularForceInAir = 0.0f;
    Motor rearEngineForward, rearEngineReverse, frontEngineForward, frontEngineReverse;
    Motor stopEngine, stopEngineMax;
    // The tyres' own material (colliders only keep a weak reference to theirs).
    std::shared_ptr<PhysicsMaterial2D> tyreMaterial;
};

}  // namespace skarvel
