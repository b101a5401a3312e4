#pragma once
// The panel holding the language picker: once the language changes it clicks and hides itself.
#include "engine/core/Component.h"
#include "engine/localization/LanguageManager.h"

namespace skarvel {

class Languages : public Component {
public:
    // The tables it listens to; the game's own when not set.
    Ref<LanguageManager> manager;

    template <class V> void Fields(V& v) { v("manager", manager); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }

private:
    void OnLanguageChanged();
    LanguageChangedEvent::Id subscription_ = 0;
};

}  // namespace skarvel
