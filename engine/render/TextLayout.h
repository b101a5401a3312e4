#pragma once
// Text laid out for drawing: the text is split into runs by the face of the language's stack that
// has each character (and by script), each run is shaped by HarfBuzz with its script, direction
// and language, then the glyphs are broken into lines, aligned in a rectangle and turned into
// quads with atlas coordinates. Positions are in pixels, y up.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/DrawList.h"
#include "engine/render/gl/FontAtlas.h"

struct hb_buffer_t;

namespace skarvel {

enum class TextHAlign : uint8_t { Left, Center, Right };
enum class TextVAlign : uint8_t { Top, Middle, Bottom };
// Truncate drops lines below the rectangle and glyphs past its right edge; TruncateLines drops
// only the lines (a label left to spill sideways); Overflow draws them all.
enum class TextOverflow : uint8_t { Overflow, Truncate, TruncateLines };

struct TextStyle {
    std::string language;  // picks the font stack and shaping language; empty: DefaultTextLanguage()
    float fontSize = 16;   // pixels per em (rounded to whole pixels)
    bool bold = false;
    TextHAlign hAlign = TextHAlign::Left;
    TextVAlign vAlign = TextVAlign::Top;
    bool wrap = false;  // within the rectangle's width: at spaces, and between CJK characters
    TextOverflow overflow = TextOverflow::Overflow;
    // The largest whole size in [minSize, maxSize] at which the text fits the rectangle.
    bool bestFit = false;
    float minSize = 10, maxSize = 40;
    float lineSpacing = 1;
    bool pixelSnap = true;  // glyphs on whole pixels (screen text); off for text drawn scaled
    std::string font;       // a font file tried before the language's stack; empty for none
};

// Bottom-left corner and size. A width of 0 or less is unbounded: no wrapping, and lines align
// within the widest one, which starts at x.
struct TextRect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct GlyphQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bottom-left, top-right
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    uint16_t page = 0;
};

// A stretch of text shaped with one face.
struct TextRun {
    gl::FontId font = gl::kNoFont;
    uint32_t begin = 0, end = 0;  // code point indices
    uint32_t script = 0;          // HarfBuzz script tag
};

struct ShapedGlyph {
    gl::FontId font = gl::kNoFont;
    uint32_t glyph = 0;
    uint32_t cluster = 0;  // code point index of the cluster's first character
    float advance = 0, offsetX = 0, offsetY = 0;  // ems
};

struct TextLine {
    uint32_t begin = 0, end = 0;            // code points
    uint32_t glyphBegin = 0, glyphEnd = 0;  // shaped glyphs
    float width = 0;                        // pixels, trailing spaces left out
};

// The language text takes when its style names none (the localization layer sets it on a change).
void SetDefaultTextLanguage(const std::string& code);
const std::string& DefaultTextLanguage();

class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    void Layout(const std::string& utf8, const TextStyle& style, const TextRect& rect);

    const std::vector<GlyphQuad>& quads() const { return quads_; }
    const std::vector<TextRun>& runs() const { return runs_; }
    const std::vector<ShapedGlyph>& glyphs() const { return glyphs_; }
    const std::vector<TextLine>& lines() const { return lines_; }  // the lines drawn
    const std::vector<uint32_t>& codepoints() const { return cps_; }
    float fontSize() const { return size_; }      // after best fit
    float lineHeight() const { return lineHeight_; }  // baseline to baseline at lineSpacing 1
    float ascender() const { return ascender_; }
    float width() const { return width_; }        // widest line drawn
    float height() const { return height_; }      // of the lines drawn
    bool fits() const { return fits_; }           // every line inside the rectangle
    bool missingGlyphs() const;                   // some character has no face in the stack

private:
    void Itemise(const gl::FontStack& stack);
    void Shape(const std::string& language);
    // Breaks lines at `px`; true when they fit the rectangle.
    bool BreakLines(float px, const TextStyle& style, const TextRect& rect);
    void Emit(float px, const TextStyle& style, const TextRect& rect);
    float BlockHeight(size_t lines, float px, const TextStyle& style) const;

    std::vector<uint32_t> cps_;
    std::vector<TextRun> runs_;
    std::vector<ShapedGlyph> glyphs_;
    std::vector<float> advance_;  // ems per code point (cluster widths at their first character)
    std::vector<TextLine> lines_;
    std::vector<GlyphQuad> quads_;
    hb_buffer_t* buffer_ = nullptr;
    // The stack of the last layout, so laying the same style out again looks nothing up.
    const gl::FontStack* stack_ = nullptr;
    std::string stackLanguage_, stackFont_;
    bool stackBold_ = false;
    float ascEm_ = 0, descEm_ = 0, heightEm_ = 0;
    float size_ = 0, lineHeight_ = 0, ascender_ = 0, width_ = 0, height_ = 0;
    bool fits_ = true;
};

// A text with its style and rectangle, laid out again only when one of them changes: what a
// screen label holds.
class TextBlock {
public:
    void SetText(const std::string& text) { Set(text_, text); }
    void SetFontSize(float px) { Set(style_.fontSize, px); }
    void SetLanguage(const std::string& code) { Set(style_.language, code); }
    void SetBold(bool bold) { Set(style_.bold, bold); }
    void SetAlignment(TextHAlign h, TextVAlign v) { Set(style_.hAlign, h), Set(style_.vAlign, v); }
    void SetWrap(bool wrap) { Set(style_.wrap, wrap); }
    void SetOverflow(TextOverflow o) { Set(style_.overflow, o); }
    void SetBestFit(bool on, float minSize, float maxSize) {
        Set(style_.bestFit, on), Set(style_.minSize, minSize), Set(style_.maxSize, maxSize);
    }
    void SetLineSpacing(float s) { Set(style_.lineSpacing, s); }
    void SetFont(const std::string& file) { Set(style_.font, file); }
    void SetPixelSnap(bool on) { Set(style_.pixelSnap, on); }
    void SetRect(const TextRect& r) {
        Set(rect_.x, r.x), Set(rect_.y, r.y), Set(rect_.width, r.width), Set(rect_.height, r.height);
    }
    const std::string& text() const { return text_; }
    const TextStyle& style() const { return style_; }
    // Laid out for the current settings (and language, when the style names none).
    const TextLayout& layout();

private:
    template <class T> void Set(T& field, const T& value) {
        if (!(field == value)) field = value, dirty_ = true;
    }
    std::string text_;
    TextStyle style_;
    TextRect rect_;
    TextLayout layout_;
    std::string laidOutLanguage_;
    uint64_t atlasEpoch_ = 0;
    bool dirty_ = true;
};

// Adds the quads to the draw list, mapped by `scale` then `offset`, one item per atlas page:
// `add` receives each item (its indices taken, page and glyph flags set) to file it.
void AddGlyphQuads(DrawList& list, const std::vector<GlyphQuad>& quads, float scale, const Vector2& offset,
                   const Color& color, const DrawItem& base, const std::function<void(DrawItem&)>& add);

}  // namespace skarvel
