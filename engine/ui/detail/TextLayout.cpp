/*
 * Lays labels out in screen pixels and hands the result back in box units. LayoutLabel multiplies
 * the font size and box by pixelsPerUnit, runs the render engine's TextLayout held by the
 * LabelLayout, and divides sizes and quads by the same factor. LineHeight scales the same way,
 * through a layout object of its own.
 */
#include "engine/ui/detail/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/render/TextLayout.h"
#include "engine/render/gl/FontAtlas.h"

namespace skarvel::ui_text {

LabelLayout::LabelLayout() : text(new TextLayout) {}
LabelLayout::~LabelLayout() { delete text; }

namespace {

TextStyle StyleFor(const LabelSettings& s, float k) {
    TextStyle st;
    st.fontSize = s.size * k;
    st.bold = s.bold;
    // Relies on TextAnchor's order, three columns to a row: MiddleRight is 5, so 5 % 3 = 2 gives
    // Right and 5 / 3 = 1 gives Middle.
    int ax = int(s.alignment) % 3, ay = int(s.alignment) / 3;
    st.hAlign = ax == 0 ? TextHAlign::Left : (ax == 1 ? TextHAlign::Center : TextHAlign::Right);
    st.vAlign = ay == 0 ? TextVAlign::Top : (ay == 1 ? TextVAlign::Middle : TextVAlign::Bottom);
    st.wrap = s.wrap;
    st.lineSpacing = s.lineSpacing;
    return st;
}

}  // namespace

Environment CurrentEnvironment() { return {DefaultTextLanguage(), gl::FontAtlas::Shared().epoch()}; }

float LineHeight(float size, bool bold, float pixelsPerUnit) {
    static TextLayout probe;
    float k = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
    TextStyle st;
    st.fontSize = size * k;
    st.bold = bold;
    probe.Layout("", st, TextRect{});
    return probe.lineHeight() / k;
}

void LayoutLabel(const LabelSettings& s, LabelLayout& out) {
    // Everything is reset first, so a reused layout given no text or no size comes out empty, with
    // fits true.
    out.glyphs.clear();
    out.width = out.height = 0;
    out.lines = out.shownLines = 0;
    out.fits = true;
    if (!s.text || s.text->empty() || s.size <= 0) return;
    const float k = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 1;
    TextStyle st = StyleFor(s, k);
    TextRect rect{0, 0, s.width * k, s.height * k};
    TextLayout& tl = *out.text;
    // The whole block first: its size and whether it fits are measured before truncation.
    st.overflow = TextOverflow::Overflow;
    tl.Layout(*s.text, st, rect);
    out.width = tl.width() / k;
    out.height = tl.height() / k;
    out.lines = int(tl.lines().size());
    out.fits = tl.fits();
    // The 0.01 pixel of slack keeps rounding from dropping the last line of a box that fits
    // exactly. A height of 0 means no limit. The second pass replaces the lines and quads, while
    // width, height, lines and fits keep the first pass's values.
    if (s.truncate && s.height > 0 && tl.height() > rect.height + 0.01f) {
        st.overflow = TextOverflow::TruncateLines;
        tl.Layout(*s.text, st, rect);
    }
    out.shownLines = int(tl.lines().size());
    out.glyphs.reserve(tl.quads().size());
    for (const GlyphQuad& q : tl.quads())
        out.glyphs.push_back({Rect(q.x0 / k, q.y0 / k, (q.x1 - q.x0) / k, (q.y1 - q.y0) / k),
                              Rect(q.u0, q.v0, q.u1 - q.u0, q.v1 - q.v0), q.page});
}

}  // namespace skarvel::ui_text
