#pragma once
// DestroyScriptAfterTime: destroys its object a set time after it first becomes active.
#include "engine/core/Component.h"

namespace skarvel {

// Destroys its own object a set time after it first becomes active.
class DestroyScriptAfterTime : public Component {
public:
    float timeTillDestroy = 0.0f;
    template <class V> void Fields(V& v) { v("timeTillDestroy", timeTillDestroy); }
    void Start() override;
};

}  // namespace skarvel
