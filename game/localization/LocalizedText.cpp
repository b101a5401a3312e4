#include "game/localization/LocalizedText.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "game/localization/Localization.h"
#include "game/localization/TextTargets.h"

namespace skarvel {

void LocalizedText::OnLanguageChanged(LanguageManager*) {
    std::string text = upperCase ? Localization::GetUppercasedText(localizedKey) : Localization::GetText(localizedKey);
    if (!TextTargets::Write(object(), text)) Log::Error("LocalizedText \"", name(), "\": no text element on the object");
}


}  // namespace skarvel
