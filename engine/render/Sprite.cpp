#include "engine/render/Sprite.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/RenderResources.h"
#include "engine/render/SpriteRenderer.h"

namespace skarvel {

Sprite* Sprite::Create(Texture2D* texture, const Vector4& rect, const Vector2& pivot, float pixelsPerUnit) {
    Sprite* s = RenderResources::Create<Sprite>();
    s->runtimeTexture_ = Ref<Texture2D>(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    if (texture) s->name = texture->name;
    return s;
}

Texture2D* Sprite::texture() const {
    if (auto t = runtimeTexture_.get()) return t;
    if (texturePath.empty()) return nullptr;
    if (!loaded_ || loadedPath_ != texturePath || (loadedTexture_.block() && !loadedTexture_)) {
        loadedTexture_ = Ref<Texture2D>(Texture2D::Load(texturePath));
        loadedPath_ = texturePath;
        loaded_ = true;
    }
    return loadedTexture_.get();
}

Vector4 Sprite::textureRect() const {
    if (rect.z > 0 && rect.w > 0) return rect;
    Texture2D* t = texture();
    return t ? Vector4(0, 0, float(t->width()), float(t->height())) : Vector4(0, 0, 0, 0);
}

Vector2 Sprite::size() const {
    Vector4 r = textureRect();
    float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    return Vector2(r.z / ppu, r.w / ppu);
}

Bounds SpriteRenderer::bounds() const {
    Sprite* s = sprite.get();
    if (!s) return Renderer::bounds();
    Vector2 size = s->size();
    Vector3 c((0.5f - s->pivot.x) * size.x, (0.5f - s->pivot.y) * size.y, 0);
    if (flipX) c.x = -c.x;
    if (flipY) c.y = -c.y;
    return Bounds(c, Vector3(size, 0)).Transformed(transform().localToWorldMatrix());
}

SKARVEL_RECORD(Sprite)
SKARVEL_COMPONENT(SpriteRenderer)

}  // namespace skarvel
