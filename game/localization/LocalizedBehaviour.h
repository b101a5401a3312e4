#pragma once
// Base of every screen object that shows localized text: OnLanguageChanged runs once when the
// object is created and again after every language change. Subclasses that override Awake or
// OnDestroy call these first.
#include "engine/core/Component.h"
#include "engine/localization/LanguageManager.h"

namespace skarvel {

class LocalizedBehaviour : public Component {
public:
    // The tables it listens to; the game's own when not set.
    Ref<LanguageManager> language;

    void Awake() override;
    void OnDestroy() override;
    virtual void OnLanguageChanged(LanguageManager* manager);

    // Redraws now (after fields were changed in code).
    void Refresh() { OnLanguageChanged(language.get()); }

private:
    LanguageChangedEvent::Id subscription_ = 0;
};

}  // namespace skarvel
