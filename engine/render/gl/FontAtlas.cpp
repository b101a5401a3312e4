#include "engine/render/gl/FontAtlas.h"

#include <algorithm>
#include <filesystem>

#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/gl/TextLibraries.h"

namespace skarvel::gl {

bool FontFace::Has(uint32_t cp) const {
    hb_codepoint_t g = 0;
    // A face exists only once HarfBuzz is loaded.
    return HarfBuzz()->font_get_nominal_glyph(hb, cp, &g) && g != 0;
}

FontLibrary& FontLibrary::Get() {
    static FontLibrary lib;
    return lib;
}

FontLibrary::FontLibrary() {
    std::string why;
    freeType_ = FreeType(&why);
    harfBuzz_ = freeType_ ? HarfBuzz(&why) : nullptr;
    if (!freeType_ || !harfBuzz_) {
        freeType_ = nullptr;
        harfBuzz_ = nullptr;
        Log::Error("Text disabled: " + why);
        return;
    }
    if (freeType_->Init_FreeType(&ft_)) {
        ft_ = nullptr;
        Log::Warning("Text disabled: FreeType did not start");
    }
}

FontLibrary::~FontLibrary() {
    for (auto& f : faces_) {
        harfBuzz_->font_destroy(f->hb);
        freeType_->Done_Face(f->ft);
    }
    if (ft_) freeType_->Done_FreeType(ft_);
}

std::string FontLibrary::FindFontFile(const std::string& name) {
    std::string f = Resources::FindFile("Fonts/" + name);
    if (!f.empty()) return f;
    for (const char* dir : {"/usr/share/fonts/truetype/noto/", "/usr/share/fonts/opentype/noto/",
                            "/usr/share/fonts/truetype/dejavu/"}) {
        std::error_code ec;
        std::string path = std::string(dir) + name;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

FontId FontLibrary::Open(const std::string& file, int index, std::string* error) {
    std::string key = file + "#" + std::to_string(index);
    auto it = byKey_.find(key);
    if (it != byKey_.end()) {
        if (it->second == kNoFont && error) *error = "cannot read font " + file;
        return it->second;
    }
    FT_Face ftFace = nullptr;
    if (!ft_ || freeType_->New_Face(ft_, file.c_str(), index, &ftFace) || !FT_IS_SCALABLE(ftFace)) {
        if (ftFace) freeType_->Done_Face(ftFace);
        if (error) *error = "cannot read font " + file;
        byKey_[key] = kNoFont;
        return kNoFont;
    }
    hb_blob_t* blob = harfBuzz_->blob_create_from_file(file.c_str());
    hb_face_t* hbFace = harfBuzz_->face_create(blob, unsigned(index));
    harfBuzz_->blob_destroy(blob);
    auto f = std::make_unique<FontFace>();
    f->file = file;
    f->index = index;
    f->hb = harfBuzz_->font_create(hbFace);  // scale defaults to units per em: positions come in font units
    harfBuzz_->face_destroy(hbFace);
    f->ft = ftFace;
    f->unitsPerEm = float(ftFace->units_per_EM);
    f->ascender = float(ftFace->ascender);
    f->descender = float(ftFace->descender);
    f->height = float(ftFace->height);
    FontId id = FontId(faces_.size());
    faces_.push_back(std::move(f));
    byKey_[key] = id;
    return id;
}

FontId FontLibrary::OpenNamed(const std::string& name, int index) {
    std::string path = FindFontFile(name);
    std::string key = "missing:" + name;
    if (path.empty()) {
        if (!byKey_.count(key)) {
            byKey_[key] = kNoFont;
            Log::Warning("Font ", name, " not found in Fonts/ or the system font folders (scripts/setup installs it);"
                         " text it covers draws as nothing");
        }
        return kNoFont;
    }
    std::string error;
    FontId id = Open(path, index, &error);
    if (id == kNoFont && !byKey_.count(key)) {
        byKey_[key] = kNoFont;
        Log::Warning(error);
    }
    return id;
}

int FontLibrary::CjkFaceIndex(const std::string& lang) {
    auto starts = [&](const char* p) { return lang.rfind(p, 0) == 0; };
    if (starts("zh")) {
        if (lang.find("Hant") != std::string::npos || lang == "zh-TW" || lang == "zh-HK" || lang == "zh-MO") return 3;
        return 2;
    }
    if (starts("ko")) return 1;
    return 0;  // Japanese, and every language that is not a CJK one
}

const FontStack& FontLibrary::StackFor(const std::string& language, bool bold, const std::string& primaryFile) {
    std::string key = language + (bold ? "|b|" : "|r|") + primaryFile;
    auto it = stacks_.find(key);
    if (it != stacks_.end()) return it->second;
    FontStack s;
    if (!primaryFile.empty()) {
        std::string error;
        FontId p = Open(primaryFile, 0, &error);
        if (p == kNoFont && !byKey_.count("warned:" + primaryFile)) {
            byKey_["warned:" + primaryFile] = kNoFont;
            Log::Warning(error);
        }
        s.Add(p);
    }
    FontId latin = OpenNamed(bold ? "NotoSans-Bold.ttf" : "NotoSans-Regular.ttf", 0);
    FontId deva = OpenNamed(bold ? "NotoSansDevanagari-Bold.ttf" : "NotoSansDevanagari-Regular.ttf", 0);
    FontId cjk = OpenNamed(bold ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc", CjkFaceIndex(language));
    s.Add(latin);
    bool cjkLanguage = language.rfind("ja", 0) == 0 || language.rfind("zh", 0) == 0 || language.rfind("ko", 0) == 0;
    if (cjkLanguage) {
        s.Add(cjk);
        s.Add(deva);
    } else {
        s.Add(deva);
        s.Add(cjk);
    }
    // Last resort for symbols the Noto faces lack.
    s.Add(OpenNamed(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", 0));
    return stacks_.emplace(key, s).first->second;
}

FontAtlas& FontAtlas::Shared() {
    static FontAtlas atlas;
    return atlas;
}

void FontAtlas::Clear() {
    pages_.clear();
    glyphs_.clear();
    ++epoch_;
}

// Shelf packing in cells of whole 8x8 blocks with at least a pixel of gap, so that neither
// filtering nor the first three mipmap levels (world text is drawn minified) mix a neighbour in:
// what a glyph looks like does not depend on what was packed beside it.
bool FontAtlas::Place(int w, int h, size_t& page, int& x, int& y) {
    const int cw = (w + 8) & ~7, ch = (h + 8) & ~7;
    if (cw > kPageSize || ch > kPageSize) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!pages_.empty()) {
            AtlasPage& p = pages_.back();
            if (p.shelfX + cw > kPageSize) {
                p.shelfX = 0;
                p.shelfY += p.shelfHeight;
                p.shelfHeight = 0;
            }
            if (p.shelfY + ch <= kPageSize) {
                page = pages_.size() - 1;
                x = p.shelfX;
                y = p.shelfY;
                p.shelfX += cw;
                p.shelfHeight = std::max(p.shelfHeight, ch);
                return true;
            }
        }
        if (pages_.size() >= size_t(kMaxPages)) return false;
        pages_.emplace_back();
        pages_.back().pixels.assign(size_t(kPageSize) * size_t(kPageSize), 0);
    }
    return false;
}

const AtlasGlyph* FontAtlas::Get(FontId font, uint32_t glyph, int pixelSize) {
    uint64_t key = (uint64_t(font) << 48) | (uint64_t(uint16_t(pixelSize)) << 32) | glyph;
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second.page == AtlasGlyph::kNone ? nullptr : &it->second;
    AtlasGlyph& out = glyphs_[key];
    out.page = AtlasGlyph::kNone;
    FontLibrary& lib = FontLibrary::Get();
    if (font == kNoFont || pixelSize <= 0) return nullptr;
    FontFace& f = lib.face(font);
    const FreeTypeApi* ft = lib.freeType();  // set: the face opened
    if (f.ftPixelSize != pixelSize) {
        if (ft->Set_Pixel_Sizes(f.ft, 0, FT_UInt(pixelSize))) return nullptr;
        f.ftPixelSize = pixelSize;
    }
    if (ft->Load_Glyph(f.ft, glyph, FT_LOAD_RENDER)) return nullptr;
    FT_GlyphSlot g = f.ft->glyph;
    int w = int(g->bitmap.width), h = int(g->bitmap.rows);
    out.bearingX = int16_t(g->bitmap_left);
    out.bearingY = int16_t(g->bitmap_top);
    if (w == 0 || h == 0) {
        out.page = 0;
        return &out;
    }
    size_t page = 0;
    int x = 0, y = 0;
    if (!Place(w, h, page, x, y)) {
        static bool warned = false;
        if (!warned) Log::Warning("Glyph atlas is full; further glyphs draw as nothing");
        warned = true;
        return nullptr;
    }
    AtlasPage& p = pages_[page];
    for (int r = 0; r < h; ++r) {
        uint8_t* dst = &p.pixels[size_t(y + h - 1 - r) * size_t(kPageSize) + size_t(x)];
        std::copy_n(g->bitmap.buffer + r * g->bitmap.pitch, w, dst);
    }
    if (p.dirtyX0 >= p.dirtyX1) {
        p.dirtyX0 = x, p.dirtyY0 = y, p.dirtyX1 = x + w, p.dirtyY1 = y + h;
    } else {
        p.dirtyX0 = std::min(p.dirtyX0, x), p.dirtyY0 = std::min(p.dirtyY0, y);
        p.dirtyX1 = std::max(p.dirtyX1, x + w), p.dirtyY1 = std::max(p.dirtyY1, y + h);
    }
    ++p.generation;
    out.page = uint16_t(page);
    out.width = int16_t(w);
    out.height = int16_t(h);
    const float s = float(kPageSize);
    out.u0 = float(x) / s;
    out.u1 = float(x + w) / s;
    out.v0 = float(y) / s;
    out.v1 = float(y + h) / s;
    return &out;
}

void DecodeUtf8(const std::string& s, std::vector<uint32_t>& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= s.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((n & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (n & 0x3F);
        }
        out.push_back(ok ? cp : '?');
        i += ok ? size_t(extra) + 1 : 1;
    }
}

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    DecodeUtf8(s, out);
    return out;
}

}  // namespace skarvel::gl
