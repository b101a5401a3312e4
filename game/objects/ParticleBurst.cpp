#include "game/objects/ParticleBurst.h"

#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"

namespace skarvel {

void ParticleBurst::Start() {
    for (ParticleSystem* ps : GetComponentsInChildren<ParticleSystem>()) ps->Emit(count);
    Destroy(object(), lifetime);
}

}  // namespace skarvel
