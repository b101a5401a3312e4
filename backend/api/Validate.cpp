/*
 * Accepts or refuses outside text by its length and its bytes, compared with fixed ASCII ranges so
 * that the locale has no say. The functions are independent and keep no state; NormalizeUuid alone
 * changes what it is given, lowering the hex letters.
 */
#include "backend/api/Validate.h"

namespace skarvel::backend::api {

namespace {
bool Alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

std::optional<std::string> NormalizeUuid(std::string_view s) {
    if (s.size() != 36) return std::nullopt;
    std::string out(s);
    for (size_t i = 0; i < 36; ++i) {
        // Dashes at these places make groups of 8-4-4-4-12 digits.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !Hex(s[i])) return std::nullopt;
        if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

bool IsIdentifier(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!Alnum(c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

bool IsInviteCode(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    for (char c : s)
        if (!Alnum(c)) return false;
    return true;
}

bool IsCountry(std::string_view s) {
    return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
}

bool IsFileName(std::string_view s) {
    // With slashes failing the test below, "..", ".x" and "a/b" are refused, while "a..b" passes.
    if (s.empty() || s.size() > 128 || s[0] == '.') return false;
    for (char c : s)
        if (!Alnum(c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

bool IsCleanText(std::string_view s, size_t max) {
    if (s.size() > max) return false;
    // Unsigned, so UTF-8 bytes from 0x80 up pass; as signed chars they would be negative and count
    // as control characters.
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
    return true;
}

}  // namespace skarvel::backend::api
