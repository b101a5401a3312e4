#pragma once
// CanvasScaler: how big a canvas unit is on screen (constant or scaled with the screen).
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace skarvel {

enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

// How big a canvas unit is on the screen. Scaling with the screen size compares the canvas's
// pixel size with the reference resolution and blends the width and height ratios
// logarithmically by matchWidthOrHeight (0 width, 1 height).
class CanvasScaler final : public Component {
public:
    CanvasScaleMode uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 0.0f;
    // Used in constant pixel size mode.
    float scaleFactor = 1.0f;

    template <class V> void Fields(V& v) {
        v("uiScaleMode", uiScaleMode);
        v("referenceResolution", referenceResolution);
        v("matchWidthOrHeight", matchWidthOrHeight);
        v("scaleFactor", scaleFactor);
    }

    // Scale factor for a canvas of this many pixels.
    float ScaleFor(const Vector2& pixels) const;
};

}  // namespace skarvel
