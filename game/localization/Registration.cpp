#include "game/localization/Registration.h"

#include "engine/content/Registry.h"
#include "engine/localization/Registration.h"
#include "game/localization/LanguageItem.h"
#include "game/localization/LanguageList.h"
#include "game/localization/Languages.h"
#include "game/localization/LocalizationImpl.h"
#include "game/localization/LocalizedText.h"

namespace skarvel {

void RegisterGameLocalizationTypes() {
    RegisterLocalizationTypes();
    TypeRegistry::RegisterComponent<LocalizationImpl>("LocalizationImpl");
    TypeRegistry::RegisterComponent<LocalizedText>("LocalizedText");
    TypeRegistry::RegisterComponent<LanguageList>("LanguageList");
    TypeRegistry::RegisterComponent<LanguageItem>("LanguageItem");
    TypeRegistry::RegisterComponent<Languages>("Languages");
}

}  // namespace skarvel
