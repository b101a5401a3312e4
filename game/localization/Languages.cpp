#include "game/localization/Languages.h"

#include "engine/content/Registry.h"
#include "game/audio/AudioManager.h"
#include "game/localization/Localization.h"

namespace skarvel {

void Languages::OnEnable() {
    LanguageManager* m = manager.get();
    if (!m) m = Localization::manager();
    manager = Ref<LanguageManager>(m);
    if (m && !subscription_) subscription_ = m->onLanguageChanged.Subscribe([this](LanguageManager*) { OnLanguageChanged(); });
}

void Languages::OnDisable() {
    if (LanguageManager* m = manager.get(); m && subscription_) m->onLanguageChanged.Unsubscribe(subscription_);
    subscription_ = 0;
}

void Languages::OnLanguageChanged() {
    AudioManager::PlayClick();
    object()->SetActive(false);
}


}  // namespace skarvel
