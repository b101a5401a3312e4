#pragma once
// Checks of command-line values shared by the programs: whole numbers must be whole numbers in
// range, with the name of the option in the message when they are not.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace skarvel {

// The whole number `text` when it is one (nothing else around it) between lo and hi.
std::optional<long> ParseWhole(const std::string& text, long lo, long hi);
// "a,b,c,d": four upgrade levels, each 1 to maxLevel; none (with *error) otherwise.
std::optional<std::array<int32_t, 4>> ParseUpgradeLevels(const std::string& text, int maxLevel, std::string* error);
// The highest upgrade level of the game's settings.
int UpgradeMaxLevel();
// Whether args[0] asks for help (--help, -h or help).
bool IsHelp(const std::string& arg);

}  // namespace skarvel
