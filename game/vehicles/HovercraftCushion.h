#pragma once
// One lift cushion under a hovercraft: a short ray along the chassis's own down direction that
// pushes the chassis up the harder the closer the ground (or a pool's surface) is, a righting
// torque, and the skirt and dust plume that show it.
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {


class HovercraftCushion : public Component {
public:
    Ref<Transform> symetryPillow;  // mirror skirt that gets the same scale
    float liftForce = 0.0f;
    float coushinHeightCoeficient = 0.8f;
    float forceMagnitudeLimit = 2.5f;
    float autoAdjustInAir = 0.0f;  // righting factor; the hovercraft writes it

    template <class V> void Fields(V& v) {
        v("symetryPillow", symetryPillow);
        v("liftForce", liftForce);
        v("coushinHeightCoeficient", coushinHeightCoeficient);
        v("forceMagnitudeLimit", forceMagnitudeLimit);
        v("autoAdjustInAir", autoAdjustInAir);
    }

    void SetParticleSystemColor(const Color& color);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    // Read-only views for tests and the pilot.
    float height() const { return coushionHeight; }
    float lastHitDistance() const { return hitDistance; }
    bool overWater() const { return hitWater; }
    Vector3 lastForce() const { return forceVector; }
    Color dustColor() const { return cTerrain; }
    Rigidbody2D* body() const { return rb2D.get(); }
    ParticleSystem* dust() const { return psDustParticles.get(); }

private:
    Ref<Rigidbody2D> rb2D;
    int layerToIgnore = 0;
    Vector3 forceVector{0, 0, 0};
    Ref<Object> downVector;
    Vector3 down{0, -1, 0};
    float coushionHeight = 0.8f;
    float hitDistance = 0.0f;
    Vector3 hitPoint{0, 0, 0};
    Vector3 hitNormal{0, 0, 0};
    Ref<ParticleSystem> psDustParticles;
    bool hitWater = false;
    Color cTerrain{0.5f, 0.4f, 0.3f, 0.7f};
};

}  // namespace skarvel
