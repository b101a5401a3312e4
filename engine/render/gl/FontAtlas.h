#pragma once
// Glyph coverage for 3D text: Latin-1 rendered once by FreeType into one 8-bit atlas.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace skarvel::gl {

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas rectangle
    float width = 0, height = 0;           // pixels
    float bearingX = 0, bearingY = 0;      // pixels from the pen, y up
    float advance = 0;                     // pixels
    bool present = false;
};

class FontAtlas {
public:
    // Renders the font at `pixelSize`; false (with a reason) when the font cannot be read.
    bool Build(const std::string& fontFile, int pixelSize, std::string* error);
    const Glyph& glyph(uint32_t codepoint) const;
    int atlasSize() const { return size_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    // Distance between baselines, pixels.
    float lineHeight() const { return lineHeight_; }
    float ascender() const { return ascender_; }

    // The game's default font file.
    static std::string DefaultFontFile(bool bold);

private:
    std::array<Glyph, 256> glyphs_{};
    std::vector<uint8_t> pixels_;
    int size_ = 512;
    float lineHeight_ = 0, ascender_ = 0;
};

// The atlas world text is laid out with and drawn from (the bold default font at 48 px), built on
// first use; null (warned about once) when the font cannot be read.
const FontAtlas* WorldTextAtlas();

// Decodes UTF-8 into code points; malformed bytes become '?'.
std::vector<uint32_t> DecodeUtf8(const std::string& s);

}  // namespace skarvel::gl
