#include "game/water/WaterSplashFX.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"

namespace skarvel {

void WaterSplashFX::Awake() { particleSys = Ref<ParticleSystem>(GetComponentInChildren<ParticleSystem>(true)); }

void WaterSplashFX::Start() {
    Vector3 e = transform().eulerAngles();
    // The rotation keeps the angle as 0..360, so a strength above that wraps round.
    float y = std::fmod(e.y, 360.0f);
    if (y < 0.0f) y += 360.0f;
    if (ParticleSystem* ps = particleSys.get()) ps->main.startSpeedMultiplier = std::min(std::fabs(y) * 0.125f, 15.0f);
    transform().SetEulerAngles({e.x, 0.0f, e.z});
    Destroy(object(), timeTillDestroy);
}

}  // namespace skarvel
