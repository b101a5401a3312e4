#include "engine/render/Sprite.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/DrawList.h"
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

bool SpriteRenderer::LocalBounds(Bounds& out) const {
    Sprite* s = sprite.get();
    if (!s) return false;
    Vector2 size = s->size();
    Vector3 c((0.5f - s->pivot.x) * size.x, (0.5f - s->pivot.y) * size.y, 0);
    if (flipX) c.x = -c.x;
    if (flipY) c.y = -c.y;
    out = Bounds(c, Vector3(size, 0));
    return true;
}

Bounds SpriteRenderer::bounds() const {
    Bounds local;
    if (!LocalBounds(local)) return Renderer::bounds();
    return local.Transformed(transform().localToWorldMatrix());
}

namespace {
// The sprite's quad in the object's xy plane; returns the texture it samples.
Texture2D* AddSpriteQuad(DrawList& list, const SpriteRenderer& sr, const Sprite& s, DrawItem& item) {
    Texture2D* tex = s.texture();
    Vector4 tr = s.textureRect();
    Vector2 size = s.size();
    float tw = tex ? float(std::max(1, tex->width())) : 1.0f, th = tex ? float(std::max(1, tex->height())) : 1.0f;
    float u0 = tr.x / tw, u1 = (tr.x + tr.z) / tw, v0 = tr.y / th, v1 = (tr.y + tr.w) / th;
    if (!tex) u0 = v0 = 0, u1 = v1 = 1;
    if (sr.flipX) std::swap(u0, u1);
    if (sr.flipY) std::swap(v0, v1);
    float x0 = -s.pivot.x * size.x, x1 = (1 - s.pivot.x) * size.x;
    float y0 = -s.pivot.y * size.y, y1 = (1 - s.pivot.y) * size.y;
    Vector3 pos[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    Vector2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
    uint32_t mark = uint32_t(list.indices.size());
    list.AddQuad(pos, uv, sr.color);
    list.TakeIndicesSince(mark, item);
    item.model = sr.transform().localToWorldMatrix();
    return tex;
}
}  // namespace

void SpriteRenderer::CollectDrawItems(DrawList& list, const DrawView& view) const {
    Sprite* s = sprite.get();
    if (!s) return;
    DrawItem item;
    item.distance = view.Depth(bounds().center);
    item.texture = AddSpriteQuad(list, *this, *s, item);
    item.flags = kDrawTwoSided | kDrawBlendWithoutMaterial;
    list.AddPerMaterial(*this, item, 3000);
}

// Cut out at half alpha, tinted by the renderer's colour whatever its material.
void SpriteRenderer::CollectShadowCasters(DrawList& list) const {
    Sprite* s = sprite.get();
    if (!s) return;
    DrawItem item;
    item.texture = AddSpriteQuad(list, *this, *s, item);
    item.color = color;
    item.cutoff = 0.5f;
    list.items.push_back(item);
}

}  // namespace skarvel
