#pragma once
// Static facade of the game's language and texts; every call reaches the single
// LocalizationImpl, made on first use.
#include <string>

#include "game/core/ManagerWrapper.h"
#include "game/localization/LocalizationImpl.h"

namespace skarvel {

class Localization {
public:
    using Wrapper = ManagerWrapper<LocalizationImpl, LocalizationImpl>;

    static LocalizationImpl& instance() { return *Wrapper::instance(); }
    static bool HasInstance() { return Wrapper::HasInstance(); }
    // A template carrying the LocalizationImpl (and its LanguageManager) to create it from.
    static void SetTemplate(Object* localizationTemplate) { Wrapper::SetTemplate(localizationTemplate); }
    static LanguageManager* manager() { return instance().manager.get(); }

    static std::string language() { return instance().language(); }
    static void SetLanguage(const std::string& code) { instance().SetLanguage(code); }
    static std::string GetText(const std::string& key) { return instance().GetText(key); }
    static std::string GetText(const std::string& key, bool uppercased) { return instance().GetText(key, uppercased); }
    static std::string GetUppercasedText(const std::string& key) { return instance().GetUppercasedText(key); }

    // Whether Hindi texts are rewritten by the Devanagari fix-up: only for a font drawn
    // without shaping. Off by default, as the game's text is shaped by HarfBuzz.
    static bool devanagariFixup();
    static void SetDevanagariFixup(bool on);
};

}  // namespace skarvel
