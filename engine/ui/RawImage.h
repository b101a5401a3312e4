#pragma once
#include "engine/core/Ref.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

// A texture (a picture file, or a camera's target texture) drawn in its box, tinted by the
// graphic's colour. `uvRect` is the part of the texture shown, in 0..1 from the bottom left.
class RawImage : public Graphic {
public:
    Ref<Texture> texture;
    Rect uvRect{0, 0, 1, 1};

    template <class V> void Fields(V& v) {
        Graphic::Fields(v);
        v("texture", texture);
        v("uvRect", uvRect);
    }

    void SetTexture(Texture* t);
    float preferredSize(int axis) const override;
    void PopulateDraw(UiDrawContext& ctx) const override;
};

}  // namespace skarvel
