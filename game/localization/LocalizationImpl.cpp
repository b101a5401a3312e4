#include "game/localization/LocalizationImpl.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/platform/Preferences.h"
#include "engine/render/TextLayout.h"
#include "game/core/StringExtensions.h"
#include "game/localization/DevanagariFixup.h"
#include "game/localization/ExtendedLanguageManager.h"
#include "game/localization/Localization.h"

namespace skarvel {

void LocalizationImpl::Awake() {
    LanguageManager* m = manager.get();
    if (!m) m = object()->GetComponentInChildren<LanguageManager>(true);
    if (!m) m = object()->AddComponent<LanguageManager>();
    manager = Ref<LanguageManager>(m);
    if (!m->loaded()) m->Load();  // its own Awake may come after ours
    if (Transform* root = m->transform().root(); root && root->object() != object()) DontDestroyOnLoad(root->object());

    // The player's choice while it is still offered, else the device's language; else the
    // tables stay on their default language.
    std::string choice = Preferences::GetString(key, "");
    if (choice.empty() || !m->IsLanguageSupported(choice)) choice = m->deviceLanguage().value_or("");
    SetLanguage(choice);
    // Text drawn without a language of its own shapes and picks its fonts by the current one.
    SetDefaultTextLanguage(m->currentLanguage());

    StringExtensions::SetLocalizer([self = Ref<LocalizationImpl>(this)](const std::string& k) {
        LocalizationImpl* s = self.get();
        return s ? s->GetText(k) : k;
    });
}

void LocalizationImpl::OnDestroy() { StringExtensions::SetLocalizer(nullptr); }

std::string LocalizationImpl::language() const {
    const LanguageManager* m = manager.get();
    return m ? m->currentLanguage() : std::string();
}

void LocalizationImpl::SetLanguage(const std::string& code) {
    LanguageManager* m = manager.get();
    if (!m || code.empty() || code == m->currentLanguage() || !m->IsLanguageSupported(code)) return;
    Preferences::SetString(key, code);
    Preferences::Save();
    m->ChangeLanguage(code);
    SetDefaultTextLanguage(code);
}

std::string LocalizationImpl::GetText(const std::string& textKey, bool uppercased) const {
    const LanguageManager* m = manager.get();
    std::string result;
    const std::string* text = m ? m->table().Find(textKey) : nullptr;
    if (!text || text->empty()) {
        const std::string* english = m ? m->englishTable().Find(textKey) : nullptr;
        result = english && !english->empty() ? *english : textKey;
    } else {
        result = *text;
        if (m->currentLanguage() == "hi") result = DevanagariForDisplay(result);
    }
    if (uppercased) result = ExtendedLanguageManager::ToUpper(m, result);
    return result;
}

bool Localization::devanagariFixup() { return DevanagariGlyphs::Font().rewrite; }
void Localization::SetDevanagariFixup(bool on) { DevanagariGlyphs::Font().rewrite = on; }


}  // namespace skarvel
