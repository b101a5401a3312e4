/*
 * Registers each enabled graphic with the rect transform on its object and answers box, canvas and
 * hit queries through that rect transform, falling back to an empty rect or null when there is
 * none.
 */
#include "engine/ui/Graphic.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

void Graphic::Awake() {
    // Added here so that OnEnable has a box to register with.
    if (!GetComponent<RectTransform>()) object()->AddComponent<RectTransform>();
}

void Graphic::OnEnable() { RectTransform::Track<Graphic>(this, &RectTransform::graphic_, true); }
void Graphic::OnDisable() { RectTransform::Track<Graphic>(this, &RectTransform::graphic_, false); }

void Graphic::SetColor(const Color& c) {
    // An unchanged colour leaves the drawing clean.
    if (c == color_) return;
    color_ = c;
    drawDirty_ = true;
}

RectTransform* Graphic::rectTransform() const { return RectTransform::Of(object()); }

Rect Graphic::worldRect() const {
    auto* rt = rectTransform();
    return rt ? rt->worldRect() : Rect();
}

Canvas* Graphic::canvas() const {
    auto* rt = rectTransform();
    return rt ? rt->rootCanvas() : nullptr;
}

bool Graphic::Raycast(const Vector2& p) const { return worldRect().Contains(p); }


}  // namespace skarvel
