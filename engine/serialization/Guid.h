#pragma once
// A 128-bit identifier as the game writes it everywhere it travels: 36 lower-case characters
// in the groups 8-4-4-4-12. The bytes are kept in text order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skarvel {

struct Guid {
    std::array<uint8_t, 16> bytes{};

    static Guid Empty() { return Guid{}; }
    // Accepts exactly the hyphenated 8-4-4-4-12 form, hex digits in either case.
    static std::optional<Guid> Parse(std::string_view text);

    std::string ToString() const;
    bool IsEmpty() const;
    bool operator==(const Guid&) const = default;
};

}  // namespace skarvel
