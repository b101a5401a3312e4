#pragma once
// Canvas: the root of a UI tree, in screen or camera space, and its sort order.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

class Camera;

enum class CanvasRenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1 };

// The root of a UI tree. Its RectTransform (added with it) covers the screen, or the camera's
// part of it in camera space, in units of the scale factor given by a CanvasScaler beside it.
class Canvas final : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    // Higher sorts in front, for drawing and for raycasts.
    int sortingOrder = 0;
    Ref<Camera> worldCamera;
    float planeDistance = 100.0f;

    template <class V> void Fields(V& v) {
        v("renderMode", renderMode);
        v("sortingOrder", sortingOrder);
        v("worldCamera", worldCamera);
        v("planeDistance", planeDistance);
    }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Screen pixels the canvas covers.
    Rect pixelRect() const;
    // Screen pixels per canvas unit.
    float scaleFactor() const;
    bool isRootCanvas() const;
};

}  // namespace skarvel
