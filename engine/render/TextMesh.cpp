#include "engine/render/TextMesh.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/DrawList.h"
#include "engine/render/gl/FontAtlas.h"

namespace skarvel {

Vector4 TextMesh::localRect() const {
    // Widest line and line count; an average glyph is about 0.55 of the line height wide.
    int lines = 1, longest = 0, current = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            ++lines;
            current = 0;
            continue;
        }
        if ((ch & 0xC0) != 0x80) longest = std::max(longest, ++current);
    }
    float h = lineHeight();
    float w = float(longest) * h * 0.55f;
    float total = h * (1.0f + float(lines - 1) * lineSpacing);
    int ax = int(anchor) % 3, ay = int(anchor) / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float x = ax == 0 ? 0.0f : (ax == 1 ? -w * 0.5f : -w);
    float y = ay == 0 ? -total : (ay == 1 ? -total * 0.5f : 0.0f);
    return Vector4(x, y, w, total);
}

Bounds TextMesh::bounds() const {
    Vector4 r = localRect();
    Bounds local(Vector3(r.x + r.z * 0.5f, r.y + r.w * 0.5f, 0), Vector3(r.z, r.w, 0));
    return local.Transformed(transform().localToWorldMatrix());
}

// Glyph quads from the world-text atlas, each line placed by the anchor and alignment.
void TextMesh::CollectDrawItems(DrawList& list, const DrawView& view) const {
    const gl::FontAtlas* font = gl::WorldTextAtlas();
    if (!font || text.empty()) return;
    DrawItem item;
    item.distance = view.Depth(bounds().center);
    auto cps = gl::DecodeUtf8(text);
    std::vector<std::vector<uint32_t>> lines(1);
    for (uint32_t cp : cps) {
        if (cp == '\n') lines.emplace_back();
        else lines.back().push_back(cp);
    }
    float s = lineHeight() / std::max(1.0f, font->lineHeight());
    std::vector<float> widths;
    float block = 0;
    for (auto& l : lines) {
        float w = 0;
        for (uint32_t cp : l) w += font->glyph(cp).advance;
        widths.push_back(w * s);
        block = std::max(block, w * s);
    }
    float lh = lineHeight();
    float total = lh * (1.0f + float(lines.size() - 1) * lineSpacing);
    int ax = int(anchor) % 3, ay = int(anchor) / 3;
    float left = ax == 0 ? 0.0f : (ax == 1 ? -block * 0.5f : -block);
    float top = ay == 0 ? 0.0f : (ay == 1 ? total * 0.5f : total);
    uint32_t mark = uint32_t(list.indices.size());
    for (size_t li = 0; li < lines.size(); ++li) {
        float x = left;
        if (alignment == TextAlignment::Center) x += (block - widths[li]) * 0.5f;
        else if (alignment == TextAlignment::Right) x += block - widths[li];
        float baseline = top - font->ascender() * s - float(li) * lh * lineSpacing;
        for (uint32_t cp : lines[li]) {
            const gl::Glyph& g = font->glyph(cp);
            if (g.width > 0 && g.height > 0) {
                float gx0 = x + g.bearingX * s, gx1 = gx0 + g.width * s;
                float gy1 = baseline + g.bearingY * s, gy0 = gy1 - g.height * s;
                Vector3 pos[4] = {{gx0, gy0, 0}, {gx0, gy1, 0}, {gx1, gy1, 0}, {gx1, gy0, 0}};
                Vector2 uv[4] = {{g.u0, g.v0}, {g.u0, g.v1}, {g.u1, g.v1}, {g.u1, g.v0}};
                list.AddQuad(pos, uv, color);
            }
            x += g.advance * s;
        }
    }
    list.TakeIndicesSince(mark, item);
    item.model = transform().localToWorldMatrix();
    item.fallback = DrawTexture::Glyphs;
    item.flags = kDrawGlyphs | kDrawAlwaysBlend | kDrawTwoSided | kDrawKeepTexture;
    list.AddPerMaterial(*this, item, 3000);
}

}  // namespace skarvel
