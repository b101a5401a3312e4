#include "engine/ui/RawImage.h"

namespace skarvel {

void RawImage::SetTexture(Texture* t) {
    if (texture.get() == t) return;
    texture = t;
    SetDrawDirty();
}

float RawImage::preferredSize(int) const { return -1; }
void RawImage::PopulateDraw(UiDrawContext&) const {}

}  // namespace skarvel
