#pragma once
#include "engine/core/Ref.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"

namespace skarvel {

enum class ImageType { Simple = 0, Sliced = 1, Filled = 2 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
// Where a fill starts. Horizontal: Left/Right; Vertical: Bottom/Top; Radial90: the corner the
// sweep pivots on (BottomLeft, TopLeft, TopRight, BottomRight); Radial180: the edge whose middle
// it pivots on (Bottom, Left, Top, Right); Radial360: the side the sweep starts from
// (Bottom, Right, Top, Left). The numbers are what is stored.
namespace fill_origin {
enum Horizontal { Left = 0, Right = 1 };
enum Vertical { Bottom = 0, Top = 1 };
enum Radial90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
enum Radial180 { Bottom180 = 0, Left180 = 1, Top180 = 2, Right180 = 3 };
enum Radial360 { Bottom360 = 0, Right360 = 1, Top360 = 2, Left360 = 3 };
}  // namespace fill_origin

// A sprite drawn in its box (the "Image" component in content; the C++ name keeps clear of the
// picture type skarvel::Image), tinted by the graphic's colour (white when no sprite is set).
//
// Sliced: the sprite's border (texels) keeps its size and the middle stretches. A border texel
// is 100 / sprite.pixelsPerUnit canvas units, so a sprite at the default 100 px per unit draws
// its border at one canvas unit per texel, which the canvas scale factor then turns into pixels.
// When the box is smaller than both borders on an axis, the borders shrink in proportion.
class UiImage : public Graphic {
public:
    Ref<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1.0f;  // 0..1
    bool fillClockwise = true;
    // Simple and Filled: draw at the sprite's aspect, fitted and centred in the box.
    bool preserveAspect = false;

    template <class V> void Fields(V& v) {
        Graphic::Fields(v);
        v("sprite", sprite);
        v("imageType", type);  // "type" names the component in content
        v("fillMethod", fillMethod);
        v("fillOrigin", fillOrigin);
        v("fillAmount", fillAmount);
        v("fillClockwise", fillClockwise);
        v("preserveAspect", preserveAspect);
    }

    // Setters that mark the drawing dirty (fields may also be set directly, then SetDrawDirty()).
    void SetSprite(Sprite* s);
    void SetFillAmount(float amount);

    // Preferred size: the sprite's size in canvas units (see above); minimum: its borders when sliced.
    float minSize(int axis) const override;
    float preferredSize(int axis) const override;
    void PopulateDraw(UiDrawContext& ctx) const override;
};

}  // namespace skarvel
