#pragma once
// The hovercraft: no wheels to drive, a propeller that pushes the chassis along its own axis and
// tilts it, a constant hold-down force, and thrust that fades the higher it flies. Lift comes
// from its cushions (HovercraftCushion).
#include "engine/physics/Rigidbody2D.h"
#include "game/vehicles/HovercraftCushion.h"
#include <vector>

#include "game/vehicles/CarScript.h"

namespace skarvel {



class HovercraftScript : public CarScript {
public:
    Ref<Object> propeller;
    std::vector<Ref<HovercraftCushion>> cushions;
    float minSpeed = -1500.0f;
    float maxSpeed = -1000.0f;
    float minAcceleration = 50.0f;
    float maxAcceleration = 100.0f;
    float minDownForce = 0.0f;
    float maxDownForce = 0.0f;
    float minAngularDamping = 0.2f;
    float maxAngluarDamping = 1.0f;
    float minTiltForce = 0.25f;
    float maxTiltForce = 1.0f;
    float autoTilt = 1.0f;
    float minGroundDistance = 2.0f;
    float maxGroundDistance = 5.0f;
    Vector2 centerOfMassDelta{0, 0};

    template <class V> void Fields(V& v) {
        CarScript::Fields(v);
        v("propeller", propeller);
        v("cushions", cushions);
        v("minSpeed", minSpeed);
        v("maxSpeed", maxSpeed);
        v("minAcceleration", minAcceleration);
        v("maxAcceleration", maxAcceleration);
        v("minDownForce", minDownForce);
        v("maxDownForce", maxDownForce);
        v("minAngularDamping", minAngularDamping);
        v("maxAngluarDamping", maxAngluarDamping);
        v("minTiltForce", minTiltForce);
        v("maxTiltForce", maxTiltForce);
        v("autoTilt", autoTilt);
        v("minGroundDistance", minGroundDistance);
        v("maxGroundDistance", maxGroundDistance);
        v("centerOfMassDelta", centerOfMassDelta);
    }

    // Lets only the ground and the pools reach the cushions' rays: not the vehicle's own parts,
    // its driver, ghosts, other cushions, or pick-ups.
    static void ConfigureCushionLayer();

    Object* player() const override { return chassis.get(); }
    void ApplyUpgrades() override;
    void SetParticleColor(const Color& color) override;
    void Unleash() override;
    void EnableHeadlights(bool turnOn);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    // Read-only views for the ride, the pilot and tests.
    Rigidbody2D* chassisBody() const { return vehicleRigidBody.get(); }
    float thrust() const { return acceleration; }
    float tilt() const { return tiltForce; }
    float speedCap() const { return speedLimit; }
    float holdDown() const { return downForce; }
    float heightForFullTilt() const { return groundDistance; }
    float angularDrag() const { return angularDampimg; }
    float spin() const { return propellerSpeed; }
    int heightMask() const { return layerToIgnore; }
    // Height factor of the last step: 0 on the ground, 1 at or above the tilt height.
    float lastHeightFactor() const { return heightFactor; }
    // Thrust force and torque of the last step's pedals.
    float lastThrust() const { return appliedThrust; }
    float lastTorque() const { return appliedTorque; }

private:
    void Setup();

    Ref<Rigidbody2D> vehicleRigidBody;
    float propellerSpeed = 600.0f;
    float speedLimit = 0.0f;
    float acceleration = 0.0f;
    float downForce = 0.0f;
    float angularDampimg = 0.0f;
    float tiltForce = 0.0f;
    float groundDistance = 2.0f;
    int layerToIgnore = 0;
    float heightFactor = 1.0f;
    float appliedThrust = 0.0f;
    float appliedTorque = 0.0f;
};

}  // namespace skarvel
