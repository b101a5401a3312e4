#pragma once
// How a label's text becomes positioned glyph quads. Everything the Text component draws or
// measures goes through LayoutLabel, so the font engine behind it can change in one place.
#include <string>
#include <vector>

#include "engine/ui/UiTypes.h"

namespace skarvel {

class Texture;

namespace ui_text {

struct LabelSettings {
    const std::string* text = nullptr;
    float size = 14;  // em size, box units
    bool bold = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool truncate = true;
    float lineSpacing = 1;
    float width = 0, height = 0;  // the box, units
};

struct LabelGlyph {
    Rect quad;  // box units from the box's bottom left
    Rect uv;
};

struct LabelLayout {
    std::vector<LabelGlyph> glyphs;
    Texture* atlas = nullptr;  // coverage in red; null when no font could be read
    float width = 0, height = 0;  // of the laid-out block (all lines, before truncation)
    int lines = 0, shownLines = 0;
    // The whole text fits the box without breaking inside a word.
    bool fits = true;
};

void LayoutLabel(const LabelSettings& s, LabelLayout& out);
// Distance between baselines at `size` with line spacing 1.
float LineHeight(float size, bool bold);

}  // namespace ui_text
}  // namespace skarvel
