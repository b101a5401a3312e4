// The Devanagari fix-up on any text, with an empty table and with one that joins and halves:
// the fix-up keeps valid UTF-8 valid, and text without Devanagari passes through unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "game/localization/DevanagariFixup.h"

using namespace skarvel;

namespace {
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? c : c & (0x7f >> n);
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = s[i + k];
            if ((d >> 6) != 2) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += n;
    }
    return true;
}

bool HasDevanagari(std::string_view s) {
    // U+0900..U+097F is E0 A4 80 .. E0 A5 BF.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (uint8_t(s[i]) == 0xe0 && (uint8_t(s[i + 1]) == 0xa4 || uint8_t(s[i + 1]) == 0xa5)) return true;
    return false;
}

const DevanagariGlyphs& Filled() {
    static const DevanagariGlyphs g = [] {
        DevanagariGlyphs t;
        t.rewrite = true;
        t.conjuncts[{0x0915, 0x0937}] = 0xF300;  // KA + SSA
        t.conjuncts[{0x091C, 0x091E}] = 0xF301;  // JA + NYA
        t.conjuncts[{0x0924, 0x0930}] = 0xF302;  // TA + RA
        t.halfForms[0x0915] = 0xF310;
        t.halfForms[0x0938] = 0xF311;
        t.halfForms[0x0928] = 0xF312;
        return t;
    }();
    return g;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    DevanagariGlyphs empty;
    std::string plain = DevanagariFixup(text, empty);
    std::string joined = DevanagariFixup(text, Filled());
    if (ValidUtf8(text)) {
        FUZZ_CHECK(ValidUtf8(plain) && ValidUtf8(joined), "valid UTF-8 stays valid");
        if (!HasDevanagari(text)) FUZZ_CHECK(plain == text && joined == text, "other texts pass through");
    }
    return 0;
}
