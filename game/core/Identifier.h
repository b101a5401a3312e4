#pragma once
// Level, world, vehicle and ride identifiers reach the client from the server too, and some end
// up in file and resource paths. Every such path is made here, so one rule (the server's own)
// keeps them to a single plain segment.
#include <optional>
#include <string>
#include <string_view>

namespace skarvel::Identifier {

// 1 to 64 of A-Z a-z 0-9 '_' '-' '.', and neither "." nor "..".
bool IsValid(std::string_view id);

// prefix + id + suffix, or none when id breaks the rule (logged, naming `what`, unless it is null).
std::optional<std::string> Path(const std::string& prefix, std::string_view id, std::string_view suffix,
                                const char* what);

}  // namespace skarvel::Identifier
