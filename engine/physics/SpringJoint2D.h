#pragma once
// SpringJoint2D: a joint that holds two anchors apart with a spring (suspensions).
#include "engine/physics/Joint2D.h"

namespace skarvel {

// Holds the anchors `distance` apart with a spring of `frequency` Hz (0: rigid) and
// `dampingRatio` (0: none, 1: critical). The spring's stiffness follows the bodies' masses, so
// the frequency holds whatever they weigh.
class SpringJoint2D : public AnchoredJoint2D {
public:
    // With autoConfigureDistance the distance is the anchors' distance when the joint enters
    // the simulation.
    bool autoConfigureDistance() const { return autoConfigureDistance_; }
    void SetAutoConfigureDistance(bool on);
    float distance() const { return distance_; }
    // Turns autoConfigureDistance off.
    void SetDistance(float d);
    float frequency() const { return frequency_; }
    void SetFrequency(float hz);
    float dampingRatio() const { return dampingRatio_; }
    void SetDampingRatio(float r);

    template <class V> void Fields(V& v) {
        AnchorFields(v);
        v("autoConfigureDistance", autoConfigureDistance_);
        v("distance", distance_);
        v("frequency", frequency_);
        v("dampingRatio", dampingRatio_);
    }

protected:
    b2Joint* Create(b2World& world, b2Body* self, b2Body* other) override;
    void BeforeStep() override;

private:
    void ApplySpring();
    void UpdateStiffness();
    bool autoConfigureDistance_ = true;
    float distance_ = 1;
    float frequency_ = 1;
    float dampingRatio_ = 0;
};

}  // namespace skarvel
