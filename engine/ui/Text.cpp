/*
 * Lays out a label's text on demand and turns the resulting glyphs into textured rectangles. Laid
 * keeps the last layout together with the inputs it was made from and redoes it only when one of
 * them differs, so drawing and resolvedFontSize share the same result. The size queries for the
 * layout system bypass that cache and measure with fontSize, even when best fit draws at another
 * size.
 */
#include "engine/ui/Text.h"

#include <algorithm>

#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/detail/TextLayout.h"

namespace skarvel {

struct Text::Cache {
    // What the layout was made from.
    std::string text;
    int size = -1, minSize = 0, maxSize = 0;
    bool bestFit = false;
    FontStyle style{};
    TextAnchor alignment{};
    HorizontalWrapMode h{};
    VerticalWrapMode v{};
    float lineSpacing = 0, width = -1, height = -1, pixelsPerUnit = 0;
    ui_text::Environment env;
    // The result.
    int resolvedSize = 0;
    ui_text::LabelLayout layout;
};

// Defined here because destroying the unique_ptr needs the complete Cache type, which the header
// only declares.
Text::Text() = default;
Text::~Text() = default;

void Text::SetText(const std::string& s) {
    if (s == text_) return;
    text_ = s;
    SetContentDirty();
}

void Text::SetContentDirty() {
    SetDrawDirty();
    LayoutRebuilder::MarkDirty();
}

const Text::Cache& Text::Laid() const {
    if (!cache_) const_cast<Text*>(this)->cache_ = std::make_unique<Cache>();
    Cache& c = *cache_;
    auto* rt = rectTransform();
    Rect box = rt ? rt->rect() : Rect();
    float ppu = rt ? rt->pixelsPerUnit() : 1.0f;
    ui_text::Environment env = ui_text::CurrentEnvironment();
    // Anything that affects the layout must be compared here, copied below and passed to
    // LabelSettings, or the label keeps a stale layout. Colour is absent because it is applied
    // while drawing.
    if (c.pixelsPerUnit == ppu && c.env == env && c.text == text_ && c.size == fontSize && c.minSize == resizeTextMinSize && c.maxSize == resizeTextMaxSize &&
        c.bestFit == resizeTextForBestFit && c.style == fontStyle && c.alignment == alignment &&
        c.h == horizontalOverflow && c.v == verticalOverflow && c.lineSpacing == lineSpacing && c.width == box.width &&
        c.height == box.height)
        return c;
    c.text = text_, c.size = fontSize, c.minSize = resizeTextMinSize, c.maxSize = resizeTextMaxSize;
    c.bestFit = resizeTextForBestFit, c.style = fontStyle, c.alignment = alignment;
    c.h = horizontalOverflow, c.v = verticalOverflow, c.lineSpacing = lineSpacing;
    c.width = box.width, c.height = box.height;
    c.pixelsPerUnit = ppu, c.env = env;

    ui_text::LabelSettings s;
    s.text = &text_;
    s.bold = fontStyle == FontStyle::Bold;
    s.alignment = alignment;
    s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    s.truncate = verticalOverflow == VerticalWrapMode::Truncate;
    s.lineSpacing = lineSpacing;
    s.width = box.width, s.height = box.height;
    s.pixelsPerUnit = ppu;
    if (!resizeTextForBestFit) {
        c.resolvedSize = fontSize;
    } else {
        // The largest size that fits; the minimum when none does.
        int lo = std::max(1, resizeTextMinSize), hi = std::max(lo, resizeTextMaxSize);
        int best = lo;
        // Binary search, relying on smaller sizes fitting whenever a larger one does. With the
        // range 10 to 40 and 17 the largest that fits, it tries 25 (no), 17 (yes), 21, 19 and 18
        // (no), and ends with best = 17.
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            s.size = float(mid);
            ui_text::LayoutLabel(s, c.layout);
            if (c.layout.fits) best = mid, lo = mid + 1;
            else hi = mid - 1;
        }
        c.resolvedSize = best;
    }
    s.size = float(c.resolvedSize);
    // Needed after the search too, since the last size tried may not be the chosen one: in the
    // example c.layout would still hold size 18.
    ui_text::LayoutLabel(s, c.layout);
    return c;
}

int Text::resolvedFontSize() const { return Laid().resolvedSize; }

float Text::minSize(int axis) const {
    if (axis == 0) return 0;
    auto* rt = rectTransform();
    return ui_text::LineHeight(float(fontSize), fontStyle == FontStyle::Bold, rt ? rt->pixelsPerUnit() : 1.0f);
}

float Text::preferredSize(int axis) const {
    ui_text::LabelSettings s;
    s.text = &text_;
    s.size = float(fontSize);
    s.bold = fontStyle == FontStyle::Bold;
    s.lineSpacing = lineSpacing;
    // Dropped lines would make the preferred height too small.
    s.truncate = false;
    auto* rt = rectTransform();
    s.pixelsPerUnit = rt ? rt->pixelsPerUnit() : 1.0f;
    // Shared by all labels and overwritten by each measurement, so only plain numbers are taken
    // out of it.
    static ui_text::LabelLayout scratch;
    if (axis == 0) {
        s.wrap = false;
        ui_text::LayoutLabel(s, scratch);
        return scratch.width;
    }
    s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    // The height depends on the width the box has now, so the width must be settled before the
    // height is asked for.
    s.width = rt ? rt->rect().width : 0;
    ui_text::LayoutLabel(s, scratch);
    return text_.empty() ? 0 : scratch.height;
}

void Text::PopulateDraw(UiDrawContext& ctx) const {
    if (text_.empty()) return;
    const Cache& c = Laid();
    if (c.layout.glyphs.empty()) return;
    ctx.SetTexture(nullptr, true);
    Rect box = worldRect();
    float k = ctx.pixelsPerUnit;
    const Color& col = color();
    for (const auto& g : c.layout.glyphs) {
        ctx.glyphPage = g.page;
        // Quads are in box units relative to the box corner, while worldRect is already in pixels.
        // With k = 2, a box at x = 100 and a quad at x = 5, width 8, the glyph lands at 110 and is
        // 16 wide.
        ctx.AddRect(Rect(box.x + g.quad.x * k, box.y + g.quad.y * k, g.quad.width * k, g.quad.height * k), g.uv, col);
    }
}

}  // namespace skarvel
