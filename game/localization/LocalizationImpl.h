#pragma once
// The game's language: chosen at start-up from the player's stored choice or the device, kept
// in the preference "language", and the text lookup with its English and key fallbacks.
#include <string>

#include "engine/core/Component.h"
#include "engine/localization/LanguageManager.h"

namespace skarvel {

class LocalizationImpl : public Component {
public:
    // The preference holding the player's choice.
    static constexpr const char* key = "language";

    // The tables and current language; found on this object (or below it) or made there.
    Ref<LanguageManager> manager;

    template <class V> void Fields(V& v) { v("manager", manager); }

    void Awake() override;
    void OnDestroy() override;

    // The code of the language loaded now.
    std::string language() const;
    // Switches to `code` and stores it as the player's choice, when it is supported and not
    // the current language; otherwise nothing happens.
    void SetLanguage(const std::string& code);

    // The current language's text of `key`; else the English one; else `key` itself. Hindi
    // texts from the Hindi table go through the Devanagari display fix-up.
    std::string GetText(const std::string& key, bool uppercased = false) const;
    std::string GetUppercasedText(const std::string& key) const { return GetText(key, true); }
};

}  // namespace skarvel
