#pragma once
// The localization shortcut. Until a localizer is installed (the localization manager does
// that when it loads), a key reads as itself.
#include <functional>
#include <string>

namespace skarvel {

class StringExtensions {
public:
    static std::string Localize(const std::string& key);
    // The function that turns keys into texts; null restores keys as texts.
    static void SetLocalizer(std::function<std::string(const std::string&)> localizer);
};

}  // namespace skarvel
