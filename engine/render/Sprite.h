#pragma once
// A rectangle of a texture drawn as a quad, `pixelsPerUnit` texels to one world unit.
//
// Content form: {"record": "Sprite", "texture": "Art/coin_gold.png", "pixelsPerUnit": 100,
//                "border": [left, bottom, right, top]}
#include <string>

#include "engine/content/Record.h"
#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace skarvel {

class Sprite : public Record {
public:
    std::string texturePath;
    // x, y, width, height in texels from the bottom left; zero width means the whole texture.
    Vector4 rect{0, 0, 0, 0};
    // Normalized point of the rectangle placed at the object's position.
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;
    // Nine-slice border in texels: left, bottom, right, top. UI images drawn sliced keep these bands
    // unstretched; zero means none.
    Vector4 border{0, 0, 0, 0};

    static Sprite* Create(Texture2D* texture, const Vector4& rect, const Vector2& pivot = {0.5f, 0.5f},
                          float pixelsPerUnit = 100.0f);

    Texture2D* texture() const;
    // The rectangle in texels, resolved against the texture's size.
    Vector4 textureRect() const;
    // Size in world units. (Inline: culling asks every sprite each frame.)
    Vector2 size() const {
        const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
        if (rect.z > 0 && rect.w > 0) return Vector2(rect.z / ppu, rect.w / ppu);
        Vector4 r = textureRect();
        return Vector2(r.z / ppu, r.w / ppu);
    }

    template <class V> void Fields(V& v) {
        v("texture", texturePath);
        v("rect", rect);
        v("pivot", pivot);
        v("pixelsPerUnit", pixelsPerUnit);
        v("border", border);
    }

private:
    Ref<Texture2D> runtimeTexture_;
    // The texture loaded for texturePath (null when it could not be), looked up once per path:
    // sizes are asked for every frame.
    mutable Ref<Texture2D> loadedTexture_;
    mutable std::string loadedPath_;
    mutable bool loaded_ = false;
};

}  // namespace skarvel
