#include "game/localization/ExtendedLanguageManager.h"

#include "engine/localization/TextCasing.h"

namespace skarvel {

std::optional<std::string> ExtendedLanguageManager::ToUpper(const LanguageManager* manager,
                                                            const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return ToUpper(manager, *value);
}

std::string ExtendedLanguageManager::ToUpper(const LanguageManager* manager, const std::string& value) {
    return TextCasing::ToUpper(value, manager ? manager->currentLanguage() : std::string());
}

}  // namespace skarvel
