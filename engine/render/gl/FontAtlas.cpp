#include "engine/render/gl/FontAtlas.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/content/Resources.h"
#include "engine/core/Log.h"

namespace skarvel::gl {

const FontAtlas* WorldTextAtlas() {
    static FontAtlas atlas;
    static bool tried = false, ok = false;
    if (!tried) {
        tried = true;
        std::string err;
        ok = atlas.Build(FontAtlas::DefaultFontFile(true), 48, &err);
        if (!ok) Log::Warning("3D text disabled: ", err);
    }
    return ok ? &atlas : nullptr;
}

std::string FontAtlas::DefaultFontFile(bool bold) {
    const char* name = bold ? "Fonts/DejaVuSans-Bold.ttf" : "Fonts/DejaVuSans.ttf";
    std::string f = Resources::FindFile(name);
    if (!f.empty()) return f;
    std::string system = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                              : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return system;
}

bool FontAtlas::Build(const std::string& fontFile, int pixelSize, std::string* error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
        if (error) *error = "FreeType did not start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, fontFile.c_str(), 0, &face)) {
        if (error) *error = "cannot read font " + fontFile;
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    lineHeight_ = float(face->size->metrics.height) / 64.0f;
    ascender_ = float(face->size->metrics.ascender) / 64.0f;
    pixels_.assign(size_t(size_) * size_t(size_), 0);
    int x = 1, y = 1, rowHeight = 0;
    for (uint32_t cp = 32; cp < 256; ++cp) {
        if (cp >= 127 && cp < 160) continue;
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        int w = int(g->bitmap.width), h = int(g->bitmap.rows);
        if (x + w + 1 >= size_) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        if (y + h + 1 >= size_) break;  // atlas full: the rest draws as nothing
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                // Atlas rows bottom-up like every texture here.
                pixels_[size_t(size_ - 1 - (y + r)) * size_t(size_) + size_t(x + c)] =
                    g->bitmap.buffer[r * g->bitmap.pitch + c];
        Glyph& out = glyphs_[cp];
        out.present = true;
        out.width = float(w);
        out.height = float(h);
        out.bearingX = float(g->bitmap_left);
        out.bearingY = float(g->bitmap_top);
        out.advance = float(g->advance.x) / 64.0f;
        out.u0 = float(x) / float(size_);
        out.u1 = float(x + w) / float(size_);
        out.v1 = float(size_ - y) / float(size_);
        out.v0 = float(size_ - y - h) / float(size_);
        x += w + 1;
        rowHeight = std::max(rowHeight, h);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return true;
}

const Glyph& FontAtlas::glyph(uint32_t cp) const {
    if (cp < 256 && glyphs_[cp].present) return glyphs_[cp];
    return glyphs_['?'];
}

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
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
    return out;
}

}  // namespace skarvel::gl
