#pragma once
// AspectRatioZoomFix: moves an object along the view axis so non-16:9 screens see about the same view.
#include "engine/core/Component.h"

namespace skarvel {

// Moves a scene object along the view axis so that screens wider or narrower than 16:9 show about
// the same view; a 16:9 screen moves nothing.
class AspectRatioZoomFix : public Component {
public:
    float zoom16_9 = 0.0f;
    template <class V> void Fields(V& v) { v("zoom16_9", zoom16_9); }
    void Start() override;
    // How far an object moves along z on a screen of aspect a = width / height.
    static float Offset(float zoom16_9, float aspect);
};

}  // namespace skarvel
