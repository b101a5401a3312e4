#pragma once
// How a label's text becomes positioned glyph quads. Everything the Text component draws or
// measures goes through LayoutLabel, so the font engine behind it can change in one place.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/UiTypes.h"

namespace skarvel {

class TextLayout;

namespace ui_text {

struct LabelSettings {
    const std::string* text = nullptr;
    float size = 14;  // em size, box units
    bool bold = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool truncate = true;  // whole lines below the box are dropped
    float lineSpacing = 1;
    float width = 0, height = 0;  // the box, units
    // Screen pixels per box unit: glyphs are rasterised at the size they are drawn.
    float pixelsPerUnit = 1;
};

struct LabelGlyph {
    Rect quad;  // box units from the box's bottom left
    Rect uv;
    uint16_t page = 0;  // glyph atlas page
};

struct LabelLayout {
    LabelLayout();
    ~LabelLayout();
    LabelLayout(const LabelLayout&) = delete;
    LabelLayout& operator=(const LabelLayout&) = delete;

    std::vector<LabelGlyph> glyphs;
    float width = 0, height = 0;  // of the laid-out block (all lines, before truncation)
    int lines = 0, shownLines = 0;
    // The whole text fits the box without breaking inside a word.
    bool fits = true;
    // Kept so that laying the same style out again looks nothing up.
    TextLayout* text = nullptr;
};

void LayoutLabel(const LabelSettings& s, LabelLayout& out);
// Distance between baselines at `size` (box units) with line spacing 1.
float LineHeight(float size, bool bold, float pixelsPerUnit = 1);
// What a laid-out label depends on besides its settings: the text language and the glyph atlas
// (a cleared atlas moves every glyph).
struct Environment {
    std::string language;
    uint64_t atlasEpoch = 0;
    bool operator==(const Environment&) const = default;
};
Environment CurrentEnvironment();

}  // namespace ui_text
}  // namespace skarvel
