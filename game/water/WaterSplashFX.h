#pragma once
// The splash a body makes falling into a pool. The pool hands the impact strength over in the
// y angle of the rotation it spawns the effect with; the effect turns it into the particles'
// start speed and then takes the angle out again.
#include "engine/core/Component.h"
#include "engine/render/ParticleSystem.h"

namespace skarvel {

class WaterSplashFX : public Component {
public:
    float timeTillDestroy = 1.0f;

    template <class V> void Fields(V& v) { v("timeTillDestroy", timeTillDestroy); }

    void Awake() override;
    void Start() override;

    ParticleSystem* particles() const { return particleSys.get(); }

private:
    Ref<ParticleSystem> particleSys;
};

}  // namespace skarvel
