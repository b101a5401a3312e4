#include "engine/ui/detail/TextLayout.h"

#include <algorithm>
#include <memory>

#include "engine/render/Texture.h"
#include "engine/render/gl/FontAtlas.h"

namespace skarvel::ui_text {

namespace {

constexpr int kAtlasPixels = 48;

struct UiFont {
    gl::FontAtlas atlas;
    std::unique_ptr<Texture2D> texture;
    bool ok = false;
};

// The default font at 48 px per style, with its atlas as a texture (mipmapped, so small labels
// stay smooth); built on first use.
const UiFont& FontFor(bool bold) {
    static UiFont fonts[2];
    static bool tried[2] = {false, false};
    UiFont& f = fonts[bold ? 1 : 0];
    if (!tried[bold ? 1 : 0]) {
        tried[bold ? 1 : 0] = true;
        std::string err;
        f.ok = f.atlas.Build(gl::FontAtlas::DefaultFontFile(bold), kAtlasPixels, &err);
        if (f.ok) {
            int n = f.atlas.atlasSize();
            std::vector<uint8_t> rgba(size_t(n) * size_t(n) * 4);
            const auto& px = f.atlas.pixels();
            for (size_t i = 0; i < px.size(); ++i) {
                rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = rgba[i * 4 + 3] = px[i];
            }
            f.texture = std::make_unique<Texture2D>(n, n);
            f.texture->name = bold ? "ui font bold" : "ui font";
            f.texture->wrapMode = TextureWrapMode::Clamp;
            f.texture->SetPixels32(std::move(rgba), n, n);
        }
    }
    return f;
}

struct Line {
    size_t begin, end;  // into the code points
    float width;
};

}  // namespace

float LineHeight(float size, bool bold) {
    const UiFont& f = FontFor(bold);
    float lh = f.ok ? f.atlas.lineHeight() : float(kAtlasPixels) * 1.17f;
    return lh * size / float(kAtlasPixels);
}

void LayoutLabel(const LabelSettings& s, LabelLayout& out) {
    out.glyphs.clear();
    out.width = out.height = 0;
    out.lines = out.shownLines = 0;
    out.fits = true;
    const UiFont& font = FontFor(s.bold);
    out.atlas = font.ok ? font.texture.get() : nullptr;
    if (!font.ok || !s.text || s.text->empty() || s.size <= 0) return;
    const gl::FontAtlas& fa = font.atlas;
    float k = s.size / float(kAtlasPixels);
    std::vector<uint32_t> cps = gl::DecodeUtf8(*s.text);
    auto adv = [&](uint32_t cp) { return fa.glyph(cp).advance * k; };

    // Lines: hard breaks, then (wrapping) greedy breaks at spaces, or inside a word too long.
    std::vector<Line> lines;
    bool wrap = s.wrap && s.width > 0;
    size_t i = 0;
    while (i <= cps.size()) {
        size_t end = i;
        while (end < cps.size() && cps[end] != '\n') ++end;
        // Paragraph [i, end).
        size_t start = i;
        while (true) {
            float w = 0;
            size_t j = start, lastSpace = size_t(-1);
            float widthAtSpace = 0;
            while (j < end) {
                float a = adv(cps[j]);
                if (wrap && w + a > s.width + 1e-3f && j > start && cps[j] != ' ') {
                    break;
                }
                if (cps[j] == ' ') lastSpace = j, widthAtSpace = w;
                w += a;
                ++j;
            }
            if (j >= end) {
                lines.push_back({start, end, w});
                break;
            }
            if (lastSpace != size_t(-1) && lastSpace > start) {
                lines.push_back({start, lastSpace, widthAtSpace});
                start = lastSpace + 1;
            } else {
                out.fits = false;  // a word broken inside
                lines.push_back({start, j, w});
                start = j;
            }
            while (start < end && cps[start] == ' ') ++start;
            if (start >= end) break;
        }
        i = end + 1;
    }
    float lh = fa.lineHeight() * k;
    float step = lh * s.lineSpacing;
    float widest = 0;
    for (auto& l : lines) {
        // Trailing spaces take no room.
        size_t e = l.end;
        while (e > l.begin && cps[e - 1] == ' ') l.width -= adv(cps[--e]);
        widest = std::max(widest, l.width);
    }
    out.lines = int(lines.size());
    out.width = widest;
    out.height = lh + step * float(lines.size() - 1);
    if (out.height > s.height + 1e-3f || widest > s.width + 1e-3f) out.fits = false;

    size_t shown = lines.size();
    if (s.truncate) {
        // Whole lines only.
        shown = 0;
        while (shown < lines.size() && lh + step * float(shown) <= s.height + 1e-3f) ++shown;
    }
    out.shownLines = int(shown);
    if (shown == 0) return;
    float block = lh + step * float(shown - 1);
    int ax = int(s.alignment) % 3, ay = int(s.alignment) / 3;
    float top = ay == 0 ? s.height : (ay == 1 ? (s.height + block) * 0.5f : block);
    for (size_t li = 0; li < shown; ++li) {
        const Line& l = lines[li];
        float x = ax == 0 ? 0.0f : (ax == 1 ? (s.width - l.width) * 0.5f : s.width - l.width);
        float baseline = top - fa.ascender() * k - step * float(li);
        for (size_t c = l.begin; c < l.end; ++c) {
            const gl::Glyph& g = fa.glyph(cps[c]);
            if (g.width > 0 && g.height > 0) {
                float gx = x + g.bearingX * k, gy = baseline + (g.bearingY - g.height) * k;
                out.glyphs.push_back({Rect(gx, gy, g.width * k, g.height * k), Rect(g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0)});
            }
            x += g.advance * k;
        }
    }
}

}  // namespace skarvel::ui_text
