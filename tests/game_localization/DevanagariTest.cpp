#include <gtest/gtest.h>

#include "game/localization/DevanagariFixup.h"
#include "tests/game_localization/LocalizationTesting.h"

using namespace skarvel;
using skarvel::testing::U;

namespace {

TEST(DevanagariFixup, ReordersAndReplacesAsTheFontNeeds) {
    const char32_t KA = 0x0915, NA = 0x0928, DA = 0x0926, RA = 0x0930, V = 0x094D, I = 0x093F, II = 0x0940,
                   HA = 0x0939, REPH = 0xF306, CONJ = 0xE100, HALF = 0xE200;
    DevanagariGlyphs none;
    DevanagariGlyphs conj;
    conj.conjuncts[{NA, DA}] = CONJ;
    DevanagariGlyphs half;
    half.halfForms[NA] = HALF;
    struct Case {
        std::u32string in, out;
        const DevanagariGlyphs* glyphs;
    } cases[] = {
        {U"Level 3", U"Level 3", &none},
        {{KA, I}, {I, KA}, &none},
        {{RA, V, KA}, {KA, REPH}, &none},
        {{RA, V, KA, II}, {KA, II, REPH}, &none},
        {{NA, V, DA, I}, {NA, V, I, DA}, &none},           // no glyph: letters stay, I goes before the last one
        {{NA, V, DA, I}, {I, CONJ}, &conj},                 // before the conjunct glyph as a whole
        {{NA, V, DA, I}, {HALF, I, DA}, &half},
        {{HA, I, NA, V, DA, II}, {I, HA, HALF, DA, II}, &half},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DevanagariFixup(U(c.in), *c.glyphs), U(c.out));
    }
    // Bytes that are not UTF-8 travel through untouched.
    std::string broken = U({KA, I}) + "\xff\xfe";
    EXPECT_EQ(DevanagariFixup(broken, none), U({I, KA}) + "\xff\xfe");
    // The game's own table starts empty: nothing is replaced yet.
    EXPECT_EQ(DevanagariFixup(U({NA, V, DA})), U({NA, V, DA}));
}

}  // namespace

namespace {

// What the screens and the server's notes get: rewritten only while the font needs it.
TEST(DevanagariFixup, DisplayFormFollowsTheFontSwitch) {
    const std::string ki = U({0x0915, 0x093F});
    auto& font = DevanagariGlyphs::Font();
    ASSERT_FALSE(font.rewrite);  // the shaped font is the default
    EXPECT_EQ(DevanagariForDisplay(ki), ki);
    font.rewrite = true;
    EXPECT_EQ(DevanagariForDisplay(ki), U({0x093F, 0x0915}));
    font.rewrite = false;
}

}  // namespace
