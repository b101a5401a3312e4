/*
 * Turns UTF-8 text into textured glyph quads in stages, each reading what the one before left in
 * the object. Layout decodes the text, Itemise cuts it into runs of one face and script, Shape has
 * HarfBuzz turn those into glyphs measured in ems, BreakLines groups code points into lines, and
 * Emit places quads from the shared atlas. Measuring in ems lets BreakLines try many sizes after a
 * single shaping. TextBlock::layout reruns the chain when its settings, the language or the atlas
 * epoch change, and AddGlyphQuads files finished quads into a draw list page by page.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/render/gl/TextLibraries.h"

namespace skarvel {

namespace {

// A function-local static is built on first use, so the code is ready even for a caller running
// during static initialisation.
std::string& DefaultLanguageSlot() {
    static std::string code = "en";
    return code;
}

bool IsSpace(uint32_t c) { return c == ' ' || c == 0x3000 || c == '\t'; }

// Hangul syllables (U+AC00 on) lie outside these ranges, so Korean words break at spaces, while
// kana and Han can break between characters.
bool IsCjk(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Kept off the start of a line (closing marks, small kana, the long-vowel mark) or off its end.
bool NoBreakBefore(uint32_t c) {
    static const char32_t kChars[] = U"、。，．！？：；）」』】〕〉》ー々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ…・,.!?:;)]}";
    // The length leaves out the literal's terminating zero, which would otherwise make code point
    // 0 match.
    return std::char_traits<char32_t>::find(kChars, std::size(kChars) - 1, char32_t(c)) != nullptr;
}
bool NoBreakAfter(uint32_t c) {
    static const char32_t kChars[] = U"（「『【〔〈《([{";
    return std::char_traits<char32_t>::find(kChars, std::size(kChars) - 1, char32_t(c)) != nullptr;
}

// Characters that belong to whatever they follow: marks, joiners, variation selectors.
bool Attaches(const gl::HarfBuzzApi* hb, hb_unicode_funcs_t* u, uint32_t c) {
    // The two joiners are format characters, not marks, so the category test below would not catch
    // them.
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
    hb_unicode_general_category_t cat = hb->unicode_general_category(u, c);
    return cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

// Scripts that mix in one run: kana with Han, Hangul with Han.
hb_script_t RunScript(hb_script_t s) {
    // Japanese switches between kana and Han every few characters; one shared script keeps such
    // text in one run, which is then shaped as Han.
    if (s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA || s == HB_SCRIPT_BOPOMOFO || s == HB_SCRIPT_HANGUL)
        return HB_SCRIPT_HAN;
    return s;
}

bool IsNeutral(hb_script_t s) { return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN; }

}  // namespace

void SetDefaultTextLanguage(const std::string& code) { DefaultLanguageSlot() = code; }
const std::string& DefaultTextLanguage() { return DefaultLanguageSlot(); }

// The shaping buffer comes with the first text shaped: a layout that never shapes (no fonts, a
// headless run) needs no HarfBuzz.
TextLayout::TextLayout() = default;
TextLayout::~TextLayout() {
    // A buffer exists only if HarfBuzz was there to create it, so the API pointer needs no check
    // here.
    if (buffer_) gl::HarfBuzz()->buffer_destroy(buffer_);
}

bool TextLayout::missingGlyphs() const {
    for (const auto& g : glyphs_)
        if (g.glyph == 0) return true;
    return false;
}

// Runs: each character goes to the first face of the stack that has it, except that marks stay
// with what they follow and neutral characters (spaces, digits, punctuation) stay in the current
// run while its face has them. A change of script starts a run too. Line feeds belong to no run.
void TextLayout::Itemise(const gl::FontStack& stack) {
    runs_.clear();
    auto& lib = gl::FontLibrary::Get();
    const gl::HarfBuzzApi* hb = lib.harfBuzz();
    if (!hb) return;  // text is disabled: no face could open
    hb_unicode_funcs_t* u = hb->unicode_funcs_get_default();
    TextRun* cur = nullptr;
    for (uint32_t i = 0; i < cps_.size(); ++i) {
        uint32_t c = cps_[i];
        if (c == '\n') {
            cur = nullptr;
            continue;
        }
        hb_script_t script = RunScript(hb->unicode_script(u, c));
        bool neutral = IsNeutral(script);
        gl::FontId font = gl::kNoFont;
        // In a Japanese run followed by "2024", the digits stay in the Japanese face if it has
        // them, even when an earlier face of the stack has them too.
        if (cur && (Attaches(hb, u, c) || (neutral && lib.face(cur->font).Has(c)))) {
            font = cur->font;
        } else {
            for (int k = 0; k < stack.count; ++k)
                if (lib.face(stack.fonts[k]).Has(c)) {
                    font = stack.fonts[k];
                    break;
                }
            // Nothing has it: it shows as the missing-glyph box of the run it is in.
            if (font == gl::kNoFont) font = cur ? cur->font : (stack.count ? stack.fonts[0] : gl::kNoFont);
        }
        // With an empty stack and no current run there is no face to use: the character joins no
        // run and gets no glyph.
        if (font == gl::kNoFont) continue;
        // A clash takes two real scripts. Latin followed by Han splits even when one face has
        // both, while a neutral on either side joins.
        bool scriptClash = cur && !neutral && !IsNeutral(hb_script_t(cur->script)) && hb_script_t(cur->script) != script;
        if (!cur || cur->font != font || scriptClash || cur->end != i) {
            runs_.push_back({font, i, i + 1, uint32_t(neutral && cur ? hb_script_t(cur->script) : script)});
            // The pointer is taken again after each push_back, which may move the runs in memory.
            cur = &runs_.back();
        } else {
            cur->end = i + 1;
            // A run opened by a neutral takes the first real script it meets: "(" followed by kana
            // becomes a Han run.
            if (IsNeutral(hb_script_t(cur->script)) && !neutral) cur->script = script;
        }
    }
    // A run of neutrals alone takes its neighbour's script, else Latin.
    for (size_t r = 0; r < runs_.size(); ++r)
        if (IsNeutral(hb_script_t(runs_[r].script)))
            runs_[r].script = r > 0 && !IsNeutral(hb_script_t(runs_[r - 1].script)) ? runs_[r - 1].script
                              : r + 1 < runs_.size() && !IsNeutral(hb_script_t(runs_[r + 1].script))
                                  ? runs_[r + 1].script
                                  : uint32_t(HB_SCRIPT_LATIN);
}

void TextLayout::Shape(const std::string& language) {
    glyphs_.clear();
    // One entry per code point, zero where no cluster starts. It is sized before the early return
    // because BreakLines indexes it even when there are no runs.
    advance_.assign(cps_.size(), 0.0f);
    if (runs_.empty()) return;
    auto& lib = gl::FontLibrary::Get();
    const gl::HarfBuzzApi* hb = lib.harfBuzz();  // set: there are runs
    if (!buffer_) buffer_ = hb->buffer_create();
    hb_language_t lang = hb->language_from_string(language.c_str(), int(language.size()));
    for (const TextRun& run : runs_) {
        const gl::FontFace& f = lib.face(run.font);
        hb->buffer_clear_contents(buffer_);
        // HarfBuzz gets the whole text plus the run's range, so it can see the neighbouring
        // characters, and the clusters it returns are indices into all of cps_.
        hb->buffer_add_codepoints(buffer_, cps_.data(), int(cps_.size()), run.begin, int(run.end - run.begin));
        hb_script_t script = hb_script_t(run.script);
        hb->buffer_set_script(buffer_, script);
        // A script with no single horizontal direction is shaped left to right.
        hb->buffer_set_direction(buffer_, hb->script_get_horizontal_direction(script) == HB_DIRECTION_RTL
                                             ? HB_DIRECTION_RTL
                                             : HB_DIRECTION_LTR);
        hb->buffer_set_language(buffer_, lang);
        hb->shape(f.hb, buffer_, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t* info = hb->buffer_get_glyph_infos(buffer_, &n);
        hb_glyph_position_t* pos = hb->buffer_get_glyph_positions(buffer_, &n);
        // Positions are scaled to ems: an advance of 1024 in a face of 2048 units per em becomes
        // 0.5, or 8 pixels at size 16.
        float em = 1.0f / f.unitsPerEm;
        for (unsigned k = 0; k < n; ++k) {
            ShapedGlyph g;
            g.font = run.font;
            g.glyph = info[k].codepoint;
            g.cluster = info[k].cluster;
            g.advance = float(pos[k].x_advance) * em;
            g.offsetX = float(pos[k].x_offset) * em;
            g.offsetY = float(pos[k].y_offset) * em;
            glyphs_.push_back(g);
            // Glyphs sharing a cluster add up at its first character. A ligature of three letters
            // puts its full width on the first and leaves the other two at zero.
            if (g.cluster < advance_.size()) advance_[g.cluster] += g.advance;
        }
    }
}

float TextLayout::BlockHeight(size_t lines, float px, const TextStyle& style) const {
    if (lines == 0) return 0;
    // The first line takes its full height and each further one adds a spaced step: 1.2 em at 20
    // pixels, three lines and spacing 1.5 give 24 * (1 + 2 * 1.5) = 96.
    return heightEm_ * px * (1.0f + float(lines - 1) * style.lineSpacing);
}

// Needs advance_ from Shape and heightEm_ from Layout, and changes nothing but lines_, so it can
// be called again at another size.
bool TextLayout::BreakLines(float px, const TextStyle& style, const TextRect& rect) {
    lines_.clear();
    const bool wrap = style.wrap && rect.width > 0;
    const float maxW = rect.width / px;  // ems
    // Break points lie at cluster starts only.
    auto clusterStart = [&](uint32_t i) {
        // A character that shaped into an earlier cluster carries no advance of its own and is not
        // a glyph's cluster; spaces and CJK characters always start one.
        return advance_[i] != 0.0f || IsSpace(cps_[i]) || IsCjk(cps_[i]);
    };
    auto canBreakBefore = [&](uint32_t i) {
        uint32_t a = cps_[i - 1], b = cps_[i];
        // No break comes before a space, so spaces stay at the end of the segment they follow,
        // where they can be left out of the line's width.
        if (IsSpace(b) || !clusterStart(i)) return false;
        if (IsSpace(a)) return true;
        return (IsCjk(a) || IsCjk(b)) && !NoBreakBefore(b) && !NoBreakAfter(a);
    };
    uint32_t n = uint32_t(cps_.size());
    uint32_t ps = 0;
    // The test includes n so that empty text gives one empty line and a final line feed adds one:
    // "a\n" gives the ranges 0 to 1 and 2 to 2.
    while (ps <= n) {
        uint32_t pe = ps;
        while (pe < n && cps_[pe] != '\n') ++pe;
        uint32_t lineBegin = ps;
        float lineW = 0, lineTrim = 0;
        uint32_t a = ps;
        while (a < pe) {
            uint32_t b = a + 1;
            while (b < pe && !canBreakBefore(b)) ++b;
            float segW = 0, segTrim = 0;
            for (uint32_t i = a; i < b; ++i) {
                segW += advance_[i];
                if (!IsSpace(cps_[i])) segTrim = segW;
            }
            // Trailing spaces may hang past the edge. With 5 ems of room, "aaa " of 2.7 ems (2.4
            // trimmed) and "bbb" of 2.4 make 5.1, so "bbb" moves down. The first segment of a line
            // is kept however wide it is, which avoids an empty line before it.
            if (wrap && a > lineBegin && lineW + segTrim > maxW + 1e-4f) {
                // The glyph range stays zero until Emit fills it in.
                lines_.push_back({lineBegin, a, 0, 0, lineTrim * px});
                lineBegin = a;
                lineW = lineTrim = 0;
            }
            if (segTrim > 0) lineTrim = lineW + segTrim;
            lineW += segW;
            a = b;
        }
        lines_.push_back({lineBegin, pe, 0, 0, lineTrim * px});
        ps = pe + 1;
    }
    // The fit is judged on all the lines, before any are dropped below; otherwise best fit would
    // accept a size at which text was cut off.
    bool fit = true;
    if (rect.width > 0)
        for (const auto& l : lines_)
            if (l.width > rect.width + 0.01f) fit = false;
    if (rect.height > 0 && BlockHeight(lines_.size(), px, style) > rect.height + 0.01f) fit = false;
    // Lines go from the end until the block fits, which can leave none when even one is too tall.
    if (style.overflow != TextOverflow::Overflow && rect.height > 0)
        while (!lines_.empty() && BlockHeight(lines_.size(), px, style) > rect.height + 0.01f) lines_.pop_back();
    return fit;
}

void TextLayout::Emit(float px, const TextStyle& style, const TextRect& rect) {
    quads_.clear();
    auto& atlas = gl::FontAtlas::Shared();
    // Layout has already rounded the size to a whole number, so the cast loses nothing.
    const int ipx = int(px);
    float blockW = 0;
    for (const auto& l : lines_) blockW = std::max(blockW, l.width);
    width_ = blockW;
    height_ = BlockHeight(lines_.size(), px, style);
    // The top edge of the first line, with y up. In the middle of a rectangle at y 0 and 100 high,
    // a block of 40 starts at 70 and ends at 30.
    float top = style.vAlign == TextVAlign::Top      ? rect.y + rect.height
                : style.vAlign == TextVAlign::Middle ? rect.y + (rect.height + height_) * 0.5f
                                                     : rect.y + height_;
    const float avail = rect.width > 0 ? rect.width : blockW;
    const float right = rect.x + rect.width;
    const bool clipRight = style.overflow == TextOverflow::Truncate && rect.width > 0;
    auto snap = [&](float v) { return style.pixelSnap ? std::round(v) : v; };
    uint32_t g = 0;
    for (size_t li = 0; li < lines_.size(); ++li) {
        TextLine& line = lines_[li];
        while (g < glyphs_.size() && glyphs_[g].cluster < line.begin) ++g;
        line.glyphBegin = g;
        float pen = rect.x + (style.hAlign == TextHAlign::Left     ? 0.0f
                              : style.hAlign == TextHAlign::Center ? (avail - line.width) * 0.5f
                                                                   : avail - line.width);
        // Each baseline is computed from the unrounded top, so rounding does not build up from
        // line to line.
        float baseline = snap(top - ascender_ - float(li) * lineHeight_ * style.lineSpacing);
        for (; g < glyphs_.size() && glyphs_[g].cluster < line.end; ++g) {
            const ShapedGlyph& sg = glyphs_[g];
            const gl::AtlasGlyph* a = atlas.Get(sg.font, sg.glyph, ipx);
            // A glyph without a bitmap, such as a space, adds no quad but still moves the pen.
            if (a && a->width > 0) {
                GlyphQuad q;
                // The pen itself stays unrounded; rounding it would add up errors along the line.
                // Size comes straight from the bitmap, so snapping moves a glyph without
                // stretching it.
                q.x0 = snap(pen + sg.offsetX * px) + float(a->bearingX);
                q.x1 = q.x0 + float(a->width);
                q.y1 = snap(baseline + sg.offsetY * px) + float(a->bearingY);
                q.y0 = q.y1 - float(a->height);
                q.u0 = a->u0, q.v0 = a->v0, q.u1 = a->u1, q.v1 = a->v1;
                q.page = a->page;
                // A glyph is dropped whole once it passes the edge by more than half a pixel.
                if (!clipRight || q.x1 <= right + 0.5f) quads_.push_back(q);
            }
            pen += sg.advance * px;
        }
        line.glyphEnd = g;
    }
}

void TextLayout::Layout(const std::string& utf8, const TextStyle& style, const TextRect& rect) {
    const std::string& language = style.language.empty() ? DefaultTextLanguage() : style.language;
    gl::DecodeUtf8(utf8, cps_);
    // A carriage return before a line feed is part of the line break.
    cps_.erase(std::remove(cps_.begin(), cps_.end(), uint32_t('\r')), cps_.end());
    auto& lib = gl::FontLibrary::Get();
    // Size and alignment do not affect the choice of stack, so changing them keeps the pointer.
    if (!stack_ || stackBold_ != style.bold || stackLanguage_ != language || stackFont_ != style.font) {
        stack_ = &lib.StackFor(language, style.bold, style.font);
        stackBold_ = style.bold;
        stackLanguage_ = language;
        stackFont_ = style.font;
    }
    const gl::FontStack& stack = *stack_;
    Itemise(stack);
    Shape(language);
    // Line metrics: the roomiest of the faces the text uses (the first of the stack when none).
    ascEm_ = descEm_ = heightEm_ = 0;
    auto take = [&](gl::FontId id) {
        const gl::FontFace& f = lib.face(id);
        ascEm_ = std::max(ascEm_, f.ascender / f.unitsPerEm);
        // The descender is negative below the baseline, hence the sign change.
        descEm_ = std::max(descEm_, -f.descender / f.unitsPerEm);
        heightEm_ = std::max(heightEm_, f.height / f.unitsPerEm);
    };
    for (const auto& r : runs_) take(r.font);
    if (runs_.empty() && stack.count) take(stack.fonts[0]);
    // Keeps lines from overlapping when a face gives a height smaller than its ascent plus
    // descent, or when the two come from different faces.
    heightEm_ = std::max(heightEm_, ascEm_ + descEm_);

    float px = std::max(1.0f, std::round(style.fontSize));
    if (style.bestFit) {
        // Minimum and maximum are accepted in either order. If no size fits, the search ends at
        // the smaller one.
        int lo = std::max(1, int(std::round(std::min(style.minSize, style.maxSize))));
        int hi = std::max(lo, int(std::round(std::max(style.minSize, style.maxSize))));
        while (lo < hi) {
            // Rounding up makes the search end: between 10 and 11 it tries 11, whereas rounding
            // down would try 10 again and again.
            int mid = (lo + hi + 1) / 2;
            if (BreakLines(float(mid), style, rect)) lo = mid;
            else hi = mid - 1;
        }
        px = float(lo);
    }
    size_ = px;
    lineHeight_ = heightEm_ * px;
    ascender_ = ascEm_ * px;
    // The lines are broken again because the last size tried by the search may not be the one
    // chosen.
    fits_ = BreakLines(px, style, rect);
    Emit(px, style, rect);
}

const TextLayout& TextBlock::layout() {
    const std::string& language = style_.language.empty() ? DefaultTextLanguage() : style_.language;
    uint64_t epoch = gl::FontAtlas::Shared().epoch();
    // Quads hold atlas coordinates, so a new epoch makes them stale. The epoch was read before
    // laying out: if layout itself moves it, the next call lays out again.
    if (dirty_ || language != laidOutLanguage_ || epoch != atlasEpoch_) {
        layout_.Layout(text_, style_, rect_);
        laidOutLanguage_ = language;
        atlasEpoch_ = epoch;
        dirty_ = false;
    }
    return layout_;
}

void AddGlyphQuads(DrawList& list, const std::vector<GlyphQuad>& quads, float scale, const Vector2& offset,
                   const Color& color, const DrawItem& base, const std::function<void(DrawItem&)>& add) {
    uint16_t lastPage = 0;
    for (const auto& q : quads) lastPage = std::max(lastPage, q.page);
    // An item carries a single glyph page, so the quads are gone through once per page.
    for (uint16_t page = 0; page <= lastPage && !quads.empty(); ++page) {
        uint32_t mark = uint32_t(list.indices.size());
        for (const auto& q : quads) {
            if (q.page != page) continue;
            float x0 = offset.x + q.x0 * scale, x1 = offset.x + q.x1 * scale;
            float y0 = offset.y + q.y0 * scale, y1 = offset.y + q.y1 * scale;
            // Corners run bottom left, top left, top right, bottom right, and the texture
            // coordinates must keep the same order.
            Vector3 pos[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
            Vector2 uv[4] = {{q.u0, q.v0}, {q.u0, q.v1}, {q.u1, q.v1}, {q.u1, q.v0}};
            list.AddQuad(pos, uv, color);
        }
        // A page without quads files no item: quads on pages 0 and 2 give two items.
        if (list.indices.size() == mark) continue;
        DrawItem item = base;
        list.TakeIndicesSince(mark, item);
        item.fallback = DrawTexture::Glyphs;
        item.glyphPage = page;
        item.flags |= kDrawGlyphs;
        add(item);
    }
}

}  // namespace skarvel
