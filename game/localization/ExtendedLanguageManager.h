#pragma once
// Upper-casing by the rules of the current language.
#include <optional>
#include <string>

#include "engine/localization/LanguageManager.h"

namespace skarvel {

class ExtendedLanguageManager {
public:
    // `value` in upper case by the casing rules of `manager`'s current language (neutral rules
    // without a manager); an absent value stays absent.
    static std::optional<std::string> ToUpper(const LanguageManager* manager, const std::optional<std::string>& value);
    static std::string ToUpper(const LanguageManager* manager, const std::string& value);
    static std::string ToUpper(const LanguageManager* manager, const char* value) {
        return ToUpper(manager, std::string(value ? value : ""));
    }
};

}  // namespace skarvel
