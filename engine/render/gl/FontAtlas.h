#pragma once
// Fonts and the glyph atlas every text is drawn from. Faces are opened on first use; a language
// picks a fallback chain of faces (its stack) so any character finds a face that has it. Glyph
// bitmaps are rendered by FreeType when text first needs them and packed into 8-bit pages; the
// device uploads only what changed on a page.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct hb_font_t;

namespace skarvel::gl {
struct FreeTypeApi;
struct HarfBuzzApi;
}  // namespace skarvel::gl

namespace skarvel::gl {

// One face of a font file. Metrics are in font units.
struct FontFace {
    std::string file;
    int index = 0;
    hb_font_t* hb = nullptr;      // shaping, at a scale of one unit per unit
    FT_FaceRec_* ft = nullptr;    // rasterising
    float unitsPerEm = 1000, ascender = 0, descender = 0, height = 0;  // descender < 0
    int ftPixelSize = 0;          // size FreeType is set to now
    bool Has(uint32_t codepoint) const;
};

using FontId = uint16_t;
constexpr FontId kNoFont = 0xFFFF;

// Faces tried in order for each character; at most kMaxFonts.
struct FontStack {
    static constexpr int kMaxFonts = 6;
    FontId fonts[kMaxFonts]{};
    int count = 0;
    void Add(FontId f) {
        if (f == kNoFont || count == kMaxFonts) return;
        for (int i = 0; i < count; ++i)
            if (fonts[i] == f) return;
        fonts[count++] = f;
    }
};

class FontLibrary {
public:
    static FontLibrary& Get();
    ~FontLibrary();

    // The face, opened on first use; kNoFont (with a reason) when the file cannot be read.
    FontId Open(const std::string& file, int index, std::string* error = nullptr);
    const FontFace& face(FontId id) const { return *faces_[id]; }
    FontFace& face(FontId id) { return *faces_[id]; }

    // The chain for a language code ("en", "hi", "ja", "zh-Hans", "zh-Hant", ...): Noto Sans for
    // Latin, Greek and Cyrillic, Noto Sans Devanagari, then Noto Sans CJK with the face that suits the
    // language (Japanese when the language is not a CJK one). `primaryFile`, when given, goes first.
    // Faces whose files are missing are left out, with one warning each.
    const FontStack& StackFor(const std::string& language, bool bold, const std::string& primaryFile = "");

    // A font file by name: Fonts/<name> in the content folders, else the system font folders;
    // empty when neither has it.
    static std::string FindFontFile(const std::string& name);
    // Face index inside the CJK collection for a language: 0 JP, 1 KR, 2 SC, 3 TC.
    static int CjkFaceIndex(const std::string& language);

    FT_LibraryRec_* ft() const { return ft_; }
    // The text libraries, opened with the font library; null when either is missing (then every
    // font fails to open and text draws as nothing).
    const FreeTypeApi* freeType() const { return freeType_; }
    const HarfBuzzApi* harfBuzz() const { return harfBuzz_; }

private:
    FontLibrary();
    FontId OpenNamed(const std::string& name, int index);
    FT_LibraryRec_* ft_ = nullptr;
    const FreeTypeApi* freeType_ = nullptr;
    const HarfBuzzApi* harfBuzz_ = nullptr;
    std::vector<std::unique_ptr<FontFace>> faces_;
    std::unordered_map<std::string, FontId> byKey_;  // "file#index"; kNoFont when it failed
    std::unordered_map<std::string, FontStack> stacks_;
};

// Where one glyph bitmap sits in the atlas.
struct AtlasGlyph {
    static constexpr uint16_t kNone = 0xFFFF;  // could not be rendered or placed
    uint16_t page = 0;
    int16_t width = 0, height = 0;      // pixels; 0 for blank glyphs (spaces)
    int16_t bearingX = 0, bearingY = 0;  // bitmap's left and top from the pen, y up
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// One square 8-bit page; rows bottom-up like every texture here.
struct AtlasPage {
    std::vector<uint8_t> pixels;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    // Change count, and the area changed since the change count `dirtyBase` (empty when x0 >= x1).
    uint64_t generation = 1, dirtyBase = 0;
    int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
};

class FontAtlas {
public:
    static constexpr int kPageSize = 1024;
    static constexpr int kMaxPages = 16;

    static FontAtlas& Shared();

    // The glyph's place, rendered and packed on first use; null when the atlas is full or the
    // glyph cannot be rendered (it is then drawn as nothing).
    const AtlasGlyph* Get(FontId font, uint32_t glyph, int pixelSize);
    size_t pageCount() const { return pages_.size(); }
    const AtlasPage& page(size_t i) const { return pages_[i]; }
    size_t glyphCount() const { return glyphs_.size(); }
    // Marks the page's changes as taken by the one who uploaded them at `generation`.
    void TakeDirty(size_t page) {
        AtlasPage& p = pages_[page];
        p.dirtyBase = p.generation;
        p.dirtyX0 = p.dirtyY0 = p.dirtyX1 = p.dirtyY1 = 0;
    }
    // Forgets every glyph (tests); laid-out quads from before are stale once `epoch` moves.
    void Clear();
    uint64_t epoch() const { return epoch_; }

private:
    bool Place(int w, int h, size_t& page, int& x, int& y);
    std::vector<AtlasPage> pages_;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs_;
    uint64_t epoch_ = 1;
};

// Decodes UTF-8 into code points; malformed bytes become '?'.
std::vector<uint32_t> DecodeUtf8(const std::string& s);
void DecodeUtf8(const std::string& s, std::vector<uint32_t>& out);

}  // namespace skarvel::gl
