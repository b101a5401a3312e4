/*
 * Converts a Guid between its 16 bytes and hyphenated hex text without reordering the bytes, so
 * Parse and ToString undo each other apart from letter case. Parse answers malformed text with
 * nullopt.
 */
#include "engine/serialization/Guid.h"

namespace skarvel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHyphenPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Guid g;
    size_t out = 0;
    for (size_t i = 0; i < text.size();) {
        if (IsHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = HexDigit(text[i]);
        // Each group has an even number of digits, so pairs line up again after a hyphen and
        // text[i + 1] stays inside the 36 characters.
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0 || IsHyphenPosition(i + 1)) return std::nullopt;
        g.bytes[out++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return g;
}

std::string Guid::ToString() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // At two digits per byte, these hyphens land at text positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(kHex[bytes[i] >> 4]);
        s.push_back(kHex[bytes[i] & 15]);
    }
    return s;
}

bool Guid::IsEmpty() const {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace skarvel
