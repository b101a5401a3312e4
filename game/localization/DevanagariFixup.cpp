#include "game/localization/DevanagariFixup.h"

#include <cstdint>
#include <vector>

namespace skarvel {

namespace {

constexpr char32_t kRa = 0x0930;
constexpr char32_t kVirama = 0x094D;
constexpr char32_t kSignI = 0x093F;
constexpr char32_t kSignII = 0x0940;
// Bytes that are not UTF-8 travel as U+DC80..U+DCFF (never valid text) and come back as they were.
constexpr char32_t kRawByte = 0xDC00;

bool IsConsonant(char32_t c) { return (c >= 0x0915 && c <= 0x0939) || (c >= 0x0958 && c <= 0x095F); }

std::vector<char32_t> Decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        if (ok && ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                   (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(kRawByte + b);
            ++i;
            continue;
        }
        out.push_back(c);
        i += len;
    }
    return out;
}

void Encode(char32_t c, std::string& out) {
    if (c >= kRawByte + 0x80 && c <= kRawByte + 0xFF) {
        out += char(c - kRawByte);
    } else if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool HasDevanagari(std::string_view s) {
    // Every code point of the block U+0900..U+097F starts with E0 A4 or E0 A5.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xE0 &&
            (static_cast<unsigned char>(s[i + 1]) == 0xA4 || static_cast<unsigned char>(s[i + 1]) == 0xA5))
            return true;
    return false;
}

}  // namespace

DevanagariGlyphs& DevanagariGlyphs::Font() {
    static DevanagariGlyphs table;
    return table;
}

std::string DevanagariFixup(std::string_view text, const DevanagariGlyphs& glyphs) {
    if (!HasDevanagari(text)) return std::string(text);
    std::vector<char32_t> in = Decode(text);
    // Output units: a unit is what the vowel sign I moves in front of.
    std::vector<std::u32string> units;
    size_t n = in.size();
    for (size_t i = 0; i < n;) {
        char32_t c = in[i];
        if (c == kRa && i + 2 < n && in[i + 1] == kVirama && IsConsonant(in[i + 2])) {
            units.push_back(std::u32string(1, in[i + 2]));
            units.push_back(std::u32string(1, kDevanagariRephGlyph));
            i += 3;
            if (i < n && in[i] == kSignII) {
                units.insert(units.end() - 1, std::u32string(1, kSignII));
                ++i;
            }
            continue;
        }
        if (IsConsonant(c) && i + 2 < n && in[i + 1] == kVirama && IsConsonant(in[i + 2])) {
            if (auto it = glyphs.conjuncts.find({c, in[i + 2]}); it != glyphs.conjuncts.end()) {
                units.push_back(std::u32string(1, it->second));
                i += 3;
                continue;
            }
            if (auto it = glyphs.halfForms.find(c); it != glyphs.halfForms.end()) {
                units.push_back(std::u32string(1, it->second));
                i += 2;
                continue;
            }
        }
        if (c == kSignI && !units.empty()) {
            units.insert(units.end() - 1, std::u32string(1, kSignI));
            ++i;
            continue;
        }
        units.push_back(std::u32string(1, c));
        ++i;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (auto& u : units)
        for (char32_t c : u) Encode(c, out);
    return out;
}

}  // namespace skarvel
