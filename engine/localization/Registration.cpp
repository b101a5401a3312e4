/*
 * Registers LanguageManager with the type registry so it can be found by name.
 */
#include "engine/localization/Registration.h"

#include "engine/content/Registry.h"
#include "engine/localization/LanguageManager.h"

namespace skarvel {

void RegisterLocalizationTypes() { TypeRegistry::RegisterComponent<LanguageManager>("LanguageManager"); }

}  // namespace skarvel
