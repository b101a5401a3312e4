#include "game/localization/LanguageItem.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/localization/TextCasing.h"
#include "game/localization/DevanagariFixup.h"
#include "game/localization/Localization.h"
#include "game/localization/TextTargets.h"

namespace skarvel {

void LanguageItem::SetLanguage(const LanguageInfo& language) {
    _language = language;
    object()->name = language.englishName;
    std::string label = DevanagariForDisplay(TextCasing::ToUpper(language.nativeName, ""));
    if (!TextTargets::Write(text.get(), label)) Log::Error("LanguageItem \"", name(), "\": no label");
}

void LanguageItem::OnClick() { Localization::SetLanguage(_language.code); }


}  // namespace skarvel
