/*
 * Holds the installed localizer in one function-local static that each lookup consults, so
 * replacing it affects later lookups but not texts already fetched.
 */
#include "game/core/StringExtensions.h"

namespace skarvel {

namespace {
std::function<std::string(const std::string&)>& Localizer() {
    static std::function<std::string(const std::string&)> f;
    return f;
}
}  // namespace

std::string StringExtensions::Localize(const std::string& key) {
    auto& f = Localizer();
    return f ? f(key) : key;
}

void StringExtensions::SetLocalizer(std::function<std::string(const std::string&)> localizer) {
    Localizer() = std::move(localizer);
}

}  // namespace skarvel
