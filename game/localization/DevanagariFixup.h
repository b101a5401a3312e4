#pragma once
// The Devanagari display fix-up for the game's font, which has no complex-script shaping:
// texts are rewritten into the order and glyphs the font draws as they stand. Working left to
// right: the vowel sign I (U+093F) moves in front of the unit written just before it (a letter,
// or the glyph that replaced a conjunct); a reph, RA (U+0930) + VIRAMA (U+094D) + a letter,
// becomes that letter followed by the font's reph glyph U+F306; a vowel sign II (U+0940) right
// after such a reph glyph moves in front of it; a consonant joined by VIRAMA to the next
// consonant becomes the font's conjunct or half-form glyph when the font has one. Texts without
// Devanagari pass through unchanged.
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace skarvel {

// The font's glyphs for joined consonants, in its private-use area. Empty until the font
// that ships with the game fills it.
struct DevanagariGlyphs {
    // (first consonant, second consonant) joined by VIRAMA -> one conjunct glyph.
    std::map<std::pair<char32_t, char32_t>, char32_t> conjuncts;
    // consonant + VIRAMA before another consonant -> its half form.
    std::map<char32_t, char32_t> halfForms;
    // Whether texts are rewritten for display at all. Only a font drawn without shaping needs
    // it; the text path shapes with HarfBuzz, which orders and joins Devanagari itself and
    // would be handed an already reordered text, so it starts off.
    bool rewrite = false;

    // The table and switch of the font the game's texts are drawn with.
    static DevanagariGlyphs& Font();
};

constexpr char32_t kDevanagariRephGlyph = 0xF306;

std::string DevanagariFixup(std::string_view text, const DevanagariGlyphs& glyphs);
inline std::string DevanagariFixup(std::string_view text) { return DevanagariFixup(text, DevanagariGlyphs::Font()); }
// A Devanagari text as the game's font is to be given it: fixed up when the font needs it
// (DevanagariGlyphs::rewrite), otherwise as it is.
inline std::string DevanagariForDisplay(std::string_view text) {
    return DevanagariGlyphs::Font().rewrite ? DevanagariFixup(text) : std::string(text);
}

}  // namespace skarvel
