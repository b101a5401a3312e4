#include "engine/ui/Image.h"

#include <algorithm>

namespace skarvel {

void Image::SetSprite(Sprite* s) {
    if (sprite.get() == s) return;
    sprite = s;
    SetDrawDirty();
}

void Image::SetFillAmount(float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount == fillAmount) return;
    fillAmount = amount;
    SetDrawDirty();
}

float Image::minSize(int) const { return -1; }
float Image::preferredSize(int) const { return -1; }
void Image::PopulateDraw(UiDrawContext&) const {}

}  // namespace skarvel
