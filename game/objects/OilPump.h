#pragma once
// A pumpjack standing in an oil field: the crank turns (faster through one half of each turn),
// the beam and the horse head rock with it. Copies stand at four distances; the farther ones
// are drawn smaller and with their own texture-coordinate set. Animates only while seen.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

class OilPump : public Component {
public:
    Ref<Object> balast;
    Ref<Object> handle;
    Ref<Object> motor;
    int32_t distanceIndex = 1;  // 1 nearest .. 4 farthest

    template <class V> void Fields(V& v) {
        v("balast", balast);
        v("handle", handle);
        v("motor", motor);
        v("distanceIndex", distanceIndex);
    }

    void Start() override;
    void Update() override;
    void OnBecameVisible() override { animating_ = true; }
    void OnBecameInvisible() override { animating_ = false; }

    float time() const { return time_; }
    bool animating() const { return animating_; }
    // Advances the crank by one frame of `dt` seconds and poses the parts.
    void Step(float dt);

private:
    float needlePosX_ = 0.0f;
    float time_ = 0.0f;
    bool animating_ = false;
};

}  // namespace skarvel
