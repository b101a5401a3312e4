/*
 * Reduces a POSIX locale name or language tag to the code used for language tables. The
 * environment lookup picks one variable and hands it to the locale parser, which drops the
 * encoding, splits the rest into subtags and treats only Chinese specially.
 */
#include "engine/localization/DeviceLanguage.h"

#include <cctype>
#include <cstdlib>

namespace skarvel {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string DeviceLanguage::FromLocale(std::string_view locale) {
    // Encoding and modifier say nothing about the language.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en";
    // language[_-]subtag[_-]subtag...
    std::string language;
    std::string script, region;
    size_t start = 0;
    // Subtags are told apart by length, so "zh_Hant_HK" gives script "hant" and region "hk". The
    // last pass ends at the string's end, and the step past it stops the loop.
    for (int part = 0; start <= locale.size(); ++part) {
        size_t end = locale.find_first_of("_-", start);
        if (end == std::string_view::npos) end = locale.size();
        std::string sub = Lower(locale.substr(start, end - start));
        if (part == 0) language = sub;
        else if (sub.size() == 4 && script.empty()) script = sub;
        else if ((sub.size() == 2 || sub.size() == 3) && region.empty()) region = sub;
        start = end + 1;
    }
    for (char c : language)
        if (!std::isalpha(static_cast<unsigned char>(c))) return "en";
    if (language.empty()) return "en";
    if (language == "zh") {
        // Script outranks region: "zh-Hans-HK" stays Simplified.
        if (script == "hant") return "zh-Hant";
        if (script == "hans") return "zh-Hans";
        if (region == "tw" || region == "hk" || region == "mo") return "zh-Hant";
        return "zh-Hans";
    }
    return language;
}

std::string DeviceLanguage::FromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first non-empty variable decides, even when it maps to the "en" fallback.
        if (v && *v) return FromLocale(v);
    }
    return "en";
}

}  // namespace skarvel
