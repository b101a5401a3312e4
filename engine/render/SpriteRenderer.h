#pragma once
// SpriteRenderer: draws a tinted, optionally flipped sprite quad.
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace skarvel {

// Draws a sprite as a quad in the object's xy plane, tinted by `color`. Without a material it uses
// "Sprites/Default".
class SpriteRenderer : public Renderer {
public:
    Ref<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;

    // Sprites cast no shadow unless asked to (cut out at half alpha when they do).
    SpriteRenderer() { castShadows = false; }

    template <class V> void Fields(V& v) {
        RendererFields(v);
        v("sprite", sprite);
        v("color", color);
        v("flipX", flipX);
        v("flipY", flipY);
    }
    Bounds bounds() const override;
    void CollectDrawItems(DrawList& list, const DrawView& view) const override;
    void CollectShadowCasters(DrawList& list) const override;

protected:
    bool LocalBounds(Bounds& out) const override;

public:
};

}  // namespace skarvel
