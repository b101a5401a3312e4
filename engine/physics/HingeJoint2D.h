#pragma once
// HingeJoint2D: a pin joint with an optional motor and angle limits.
#include "engine/physics/Joint2D.h"

namespace skarvel {

// Motor of a hinge: target speed in degrees per second and the largest torque to reach it.
struct JointMotor2D {
    float motorSpeed = 0;
    float maxMotorTorque = 10000;
    template <class V> void Fields(V& v) {
        v("motorSpeed", motorSpeed);
        v("maxMotorTorque", maxMotorTorque);
    }
    bool operator==(const JointMotor2D&) const = default;
};

// Angle limits of a hinge in degrees.
struct JointAngleLimits2D {
    float min = 0;
    float max = 359;
    template <class V> void Fields(V& v) {
        v("min", min);
        v("max", max);
    }
    bool operator==(const JointAngleLimits2D&) const = default;
};

// Lets the two bodies turn about a shared point. The joint angle and the motor speed are the
// connected body's rotation relative to this joint's body (for a world point: the negated rotation
// of this body). So a hinge on a chassis driving a connected wheel at a negative speed turns
// the wheel clockwise, rolling the vehicle towards +x.
class HingeJoint2D : public AnchoredJoint2D {
public:
    bool useMotor() const { return useMotor_; }
    void SetUseMotor(bool on);
    JointMotor2D motor() const { return motor_; }
    // Setting a motor also switches it on.
    void SetMotor(const JointMotor2D& m);
    bool useLimits() const { return useLimits_; }
    void SetUseLimits(bool on);
    JointAngleLimits2D limits() const { return limits_; }
    void SetLimits(const JointAngleLimits2D& l);

    // Degrees and degrees per second, as above; 0 outside the simulation.
    float jointAngle() const;
    float jointSpeed() const;
    // Torque the motor applied in the last sub-step.
    float GetMotorTorque() const;

    template <class V> void Fields(V& v) {
        AnchorFields(v);
        v("useMotor", useMotor_);
        v("motor", motor_);
        v("useLimits", useLimits_);
        v("limits", limits_);
    }

protected:
    b2Joint* Create(b2World& world, b2Body* self, b2Body* other) override;

private:
    void ApplyLimits();
    bool useMotor_ = false;
    JointMotor2D motor_;
    bool useLimits_ = false;
    JointAngleLimits2D limits_;
};

}  // namespace skarvel
