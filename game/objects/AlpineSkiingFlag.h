#pragma once
// A slalom flag hanging on its pole by a breakable spring joint. Knocked hard enough, the joint
// breaks and the cloth flies off (no longer colliding) while the pole drifts towards or away from
// the viewer. The cloth simulates only while on screen.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

class AlpineSkiingFlag : public Component {
public:
    std::vector<Ref<Object>> flagSegments;
    Ref<Object> flagDetachFX;

    template <class V> void Fields(V& v) {
        v("flagSegments", flagSegments);
        v("flagDetachFX", flagDetachFX);
    }

    void Start() override;
    void Update() override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;
    void OnCollisionEnter2D(const Collision2D& collision) override;
    void OnJointBreak2D(Joint2D* joint) override;

    bool flagIsLoose() const { return flagIsLoose_; }
    bool active() const { return active_; }
    Vector2 flagReleaseForce() const { return flagReleaseForce_; }
    int32_t sign() const { return sign_; }

private:
    void SetSegmentsKinematic(bool on);

    bool flagIsLoose_ = false;
    Vector3 parentPos_{0, 0, 0};
    Ref<Transform> parentTransform_;
    Vector2 flagReleaseForce_{0, 0};
    int32_t sign_ = 1;
    bool active_ = false;
};

}  // namespace skarvel
