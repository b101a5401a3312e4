#pragma once
// Checks of outside text before it goes anywhere near storage, paths or answers.
#include <optional>
#include <string>
#include <string_view>

namespace skarvel::backend::api {

// 36-character hyphenated hex; returns the lower-case form.
std::optional<std::string> NormalizeUuid(std::string_view s);
// Level, world and vehicle identifiers: 1..64 of [A-Za-z0-9_.-].
bool IsIdentifier(std::string_view s);
// Invite codes as this server issues them, and what a player may type: 1..32 of [A-Za-z0-9].
bool IsInviteCode(std::string_view s);
bool IsCountry(std::string_view s);
// A plain file name without folders or leading dot.
bool IsFileName(std::string_view s);
// Text of at most `max` bytes without control characters other than tab and newlines.
bool IsCleanText(std::string_view s, size_t max);

}  // namespace skarvel::backend::api
