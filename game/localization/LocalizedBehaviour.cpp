#include "game/localization/LocalizedBehaviour.h"

#include "game/localization/Localization.h"

namespace skarvel {

void LocalizedBehaviour::Awake() {
    LanguageManager* m = language.get();
    if (!m) m = Localization::manager();
    language = Ref<LanguageManager>(m);
    if (m) subscription_ = m->onLanguageChanged.Subscribe([this](LanguageManager* changed) { OnLanguageChanged(changed); });
    OnLanguageChanged(m);
}

void LocalizedBehaviour::OnDestroy() {
    if (LanguageManager* m = language.get(); m && subscription_) m->onLanguageChanged.Unsubscribe(subscription_);
    subscription_ = 0;
}

void LocalizedBehaviour::OnLanguageChanged(LanguageManager*) {}

}  // namespace skarvel
