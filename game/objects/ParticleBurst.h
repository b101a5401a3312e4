#pragma once
// Throws out a handful of particles at once when it appears (debris, shards, confetti, splashes),
// then removes its object once they have died.
#include <cstdint>

#include "engine/core/Component.h"

namespace skarvel {

class ParticleBurst : public Component {
public:
    int32_t count = 12;
    float lifetime = 2.0f;  // seconds until the object goes
    template <class V> void Fields(V& v) {
        v("count", count);
        v("lifetime", lifetime);
    }
    void Start() override;
};

}  // namespace skarvel
