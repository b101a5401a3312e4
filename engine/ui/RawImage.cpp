/*
 * Hands one textured, tinted rectangle to the draw context and reports the texture's texel size as
 * the preferred size.
 */
#include "engine/ui/RawImage.h"

#include "engine/ui/UiDraw.h"

namespace skarvel {

void RawImage::SetTexture(Texture* t) {
    if (texture.get() == t) return;
    texture = t;
    // Reached only for a different texture, so repeated sets cause no redraw.
    SetDrawDirty();
}

// The texture's size, one unit per texel.
float RawImage::preferredSize(int axis) const {
    const Texture* t = texture.get();
    if (!t) return -1;
    return float(axis == 0 ? t->width() : t->height());
}

void RawImage::PopulateDraw(UiDrawContext& ctx) const {
    Rect box = worldRect();
    if (box.width <= 0 || box.height <= 0) return;
    ctx.SetTexture(texture.get());
    ctx.AddRect(box, uvRect, color());
}

}  // namespace skarvel
