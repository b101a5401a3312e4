/*
 * Enters canvases into the UI drawing list while they are enabled and works out the pixel area and
 * scale they use. The scale comes from a scaler beside the canvas, fed with the size from
 * pixelRect(). The canvas group code folds the groups from an object upwards into one state.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiDraw.h"

namespace skarvel {

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) object()->AddComponent<RectTransform>();
}

void Canvas::OnEnable() { ui_draw::AddCanvas(this); }
void Canvas::OnDisable() { ui_draw::RemoveCanvas(this); }

Rect Canvas::pixelRect() const {
    float w = float(Screen::width()), h = float(Screen::height());
    if (renderMode == CanvasRenderMode::ScreenSpaceCamera)
        if (Camera* cam = worldCamera.get()) {
            // The camera's rect holds fractions of the screen: x 0.5 and width 0.5 on a 1920 pixel
            // wide screen give 960 and 960.
            Vector4 r = cam->rect;
            return Rect(r.x * w, r.y * h, r.z * w, r.w * h);
        }
    return Rect(0, 0, w, h);
}

float Canvas::scaleFactor() const {
    auto* scaler = GetComponent<CanvasScaler>();
    if (!scaler || !scaler->enabled()) return 1.0f;
    return scaler->ScaleFor(pixelRect().size());
}

bool Canvas::isRootCanvas() const {
    // Disabled canvases above do not count, so a nested canvas becomes a root when they are
    // switched off.
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (auto* c = t->object()->GetComponent<Canvas>(); c && c->enabled()) return false;
    return true;
}

float CanvasScaler::ScaleFor(const Vector2& pixels) const {
    float s = scaleFactor;
    if (uiScaleMode == CanvasScaleMode::ScaleWithScreenSize && referenceResolution.x > 0 &&
        referenceResolution.y > 0 && pixels.x > 0 && pixels.y > 0) {
        float lw = std::log2(pixels.x / referenceResolution.x);
        float lh = std::log2(pixels.y / referenceResolution.y);
        // With reference 1920x1080, pixels 3840x1080 and match 0.5, the logs are 1 and 0, the
        // blend is 0.5 and the scale about 1.41.
        s = std::exp2(Mathf::LerpUnclamped(lw, lh, Mathf::Clamp01(matchWidthOrHeight)));
    }
    return s > 0 ? s : 1.0f;
}

void CanvasGroup::OnEnable() { RectTransform::Track<CanvasGroup>(this, &RectTransform::group_, true); }
void CanvasGroup::OnDisable() { RectTransform::Track<CanvasGroup>(this, &RectTransform::group_, false); }

GroupState GroupStateOf(const Object* o) {
    GroupState s;
    // Groups always sit beside a box, so walking the boxes finds them all.
    const RectTransform* rt = nullptr;
    // The object may have no box of its own, so this climbs to the nearest one first.
    for (Transform* t = &o->transform(); t && !rt; t = t->parent()) rt = RectTransform::Of(t->object());
    for (; rt; rt = rt->parentRect())
        if (const CanvasGroup* g = rt->canvasGroup(); g && !s.Fold(*g)) break;
    return s;
}


}  // namespace skarvel
