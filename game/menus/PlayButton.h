#pragma once
// The play button, with a price label shown only for a positive price.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/ui/Text.h"

namespace skarvel {

class PlayButton : public Component {
public:
    Ref<Object> priceTag;
    Ref<Text> priceText;
    int32_t _price = 0;

    template <class V> void Fields(V& v) {
        v("priceTag", priceTag);
        v("priceText", priceText);
        v("price", _price);
    }

    int32_t price() const { return _price; }
    void SetPrice(int32_t price);

    void OnEnable() override { SetPrice(_price); }
};

}  // namespace skarvel
