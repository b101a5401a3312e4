#pragma once
// ParallaxBackground: a two-layer background that drifts behind the moving camera.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

// A two-layer background that follows the main camera; the layers drift back as the camera
// travels, the first at 30 and the second at 10 percent of its travel.
class ParallaxBackground : public Component {
public:
    // Moves only drawn parts: idle while nothing draws.
    static constexpr bool kVisualOnly = true;
    Ref<Transform> sceneCamera;
    Vector3 cameraStartPos{0, 0, 0};
    Vector3 bg1StartPos{0, 0, 0};
    Ref<Transform> bg1;
    Ref<Transform> bg2;

    template <class V> void Fields(V& v) {
        v("bg1", bg1);
        v("bg2", bg2);
    }

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace skarvel
