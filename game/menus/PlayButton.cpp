#include "game/menus/PlayButton.h"

#include <string>

namespace skarvel {

void PlayButton::SetPrice(int32_t price) {
    _price = price;
    if (Object* tag = priceTag.get()) tag->SetActive(price > 0);
    if (price > 0)
        if (Text* t = priceText.get()) t->SetText(std::to_string(price));
}

}  // namespace skarvel
