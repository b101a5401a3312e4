#include "game/ride/AspectRatioZoomFix.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/Screen.h"

namespace skarvel {

float AspectRatioZoomFix::Offset(float zoom, float a) {
    float f = a > 1.8f ? (a - 1.8f) * 0.15f : 1.0f;
    return zoom * (16.0f / 9.0f - a) * f;
}

void AspectRatioZoomFix::Start() {
    float a = float(Screen::width()) / float(Screen::height());
    transform().Translate({0, 0, Offset(zoom16_9, a)}, Space::World);
}

}  // namespace skarvel
