/*
 * Measures and draws a text placed in the world by scaling a pixel layout to world units. Laid
 * copies the mesh's fields into a cached TextBlock and returns its layout; localRect, and bounds
 * through it, measure that layout, while CollectDrawItems turns its quads into draw items. Both
 * paths use the same scale and anchor arithmetic, which must stay in step or the bounds would no
 * longer match what is drawn.
 */
#include "engine/render/TextMesh.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/DrawList.h"
#include "engine/render/TextLayout.h"
#include "engine/render/gl/FontAtlas.h"

namespace skarvel {

Vector4 TextMesh::localRect() const {
    float w = 0, total = 0;
    if (const TextLayout* l = Laid(); l && l->lineHeight() > 0) {
        float s = lineHeight() / l->lineHeight();
        w = l->width() * s;
        total = l->height() * s;
    } else {
        // No font to measure with: an average glyph is about 0.55 of the line height wide.
        int lines = 1, longest = 0, current = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char ch = static_cast<unsigned char>(text[i]);
            if (ch == '\n') {
                ++lines;
                current = 0;
                continue;
            }
            // UTF-8 continuation bytes are skipped, so characters are counted rather than bytes.
            // "AB\nC" at line height 1 and spacing 1 measures 2 * 0.55 = 1.1 wide and 2 high.
            if ((ch & 0xC0) != 0x80) longest = std::max(longest, ++current);
        }
        w = float(longest) * lineHeight() * 0.55f;
        total = lineHeight() * (1.0f + float(lines - 1) * lineSpacing);
    }
    // MiddleRight is 5, which gives column 2 and row 1.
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

// These are defined here because destroying the unique_ptr needs the full TextBlock type, which
// the header only declares.
TextMesh::Cache::Cache() = default;
TextMesh::Cache::Cache(const Cache&) {}
TextMesh::Cache::~Cache() = default;

// World text is laid out at one atlas size and scaled to its line height, placed by the anchor and
// aligned within its widest line. It draws bold, in the default bold sans unless `font` names one.
const TextLayout* TextMesh::Laid() const {
    if (text.empty()) return nullptr;
    if (!cache_.block) cache_.block = std::make_unique<TextBlock>();
    TextBlock& b = *cache_.block;
    b.SetText(text);
    // Fixed whatever the mesh's own size, so changing fontSize or characterSize alters the scale
    // without a new layout.
    b.SetFontSize(48);
    b.SetBold(true);
    b.SetLanguage(language);
    static const std::string defaultFont = gl::FontLibrary::FindFontFile("DejaVuSans-Bold.ttf");
    b.SetFont(font.empty() ? defaultFont : font);
    b.SetPixelSnap(false);
    b.SetLineSpacing(lineSpacing);
    b.SetAlignment(alignment == TextAlignment::Center  ? TextHAlign::Center
                   : alignment == TextAlignment::Right ? TextHAlign::Right
                                                       : TextHAlign::Left,
                   TextVAlign::Top);
    // An empty rectangle at the origin puts the block's top at y 0 and its left edge at x 0, which
    // the anchor offsets rely on.
    b.SetRect({});
    return &b.layout();
}

void TextMesh::CollectDrawItems(DrawList& list, const DrawView& view) const {
    const TextLayout* l = Laid();
    // Also guards the division below against a zero line height.
    if (!l || l->quads().empty() || l->lineHeight() <= 0) return;
    float s = lineHeight() / l->lineHeight();
    int ax = int(anchor) % 3, ay = int(anchor) / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float left = ax == 0 ? 0.0f : (ax == 1 ? -l->width() * 0.5f : -l->width());
    // The block hangs down from 0, so a lower anchor lifts it by its full height.
    float top = ay == 0 ? 0.0f : (ay == 1 ? l->height() * 0.5f : l->height());
    DrawItem item;
    item.distance = view.Depth(bounds().center);
    item.model = transform().localToWorldMatrix();
    item.flags = kDrawAlwaysBlend | kDrawTwoSided | kDrawKeepTexture;
    // AddGlyphQuads scales before it offsets, so the offset is passed already in world units.
    AddGlyphQuads(list, l->quads(), s, Vector2(left * s, top * s), color, item,
                  [&](DrawItem& it) { list.AddPerMaterial(*this, it, 3000); });
}

}  // namespace skarvel
