#pragma once
// DirtBikeScript: the dirt bike's rear swing arm that follows its wheel.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

// The dirt bike's rear swing arm follows its wheel; the bike sits a little lower on its body.
class DirtBikeScript : public Component {
public:
    // Moves only drawn parts: idle while nothing draws.
    static constexpr bool kVisualOnly = true;
    Ref<Object> rearWheelHandle;
    Ref<Object> rearWheel;
    template <class V> void Fields(V& v) {
        v("rearWheelHandle", rearWheelHandle);
        v("rearWheel", rearWheel);
    }
    void Awake() override;
    void Update() override;
};

}  // namespace skarvel
