#pragma once
// Lights: a breakable headlight, smashed by the first knock.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

// A breakable headlight: the first knock smashes it for the rest of the ride.
class Lights : public Component {
public:
    Ref<Object> smashHeadlightFX;
    template <class V> void Fields(V& v) { v("smashHeadlightFX", smashHeadlightFX); }

    void Awake() override;
    void OnCollisionEnter2D(const Collision2D& collision) override;
    bool smashed() const { return smashed_; }

private:
    std::vector<Ref<Transform>> childTransform_;
    bool smashed_ = false;
};

}  // namespace skarvel
