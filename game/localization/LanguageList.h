#pragma once
// The language picker's list: one row per supported language, the main languages first.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/localization/LanguageManager.h"

namespace skarvel {

class LanguageList : public Component {
public:
    // One row, carrying a LanguageItem; copied under this list for each language.
    Ref<Object> itemTemplate;
    // The tables whose languages are listed; the game's own when not set.
    Ref<LanguageManager> manager;
    // Languages listed first, in this order; the others follow by code.
    static const std::vector<std::string> order;

    template <class V> void Fields(V& v) {
        v("itemTemplate", itemTemplate);
        v("manager", manager);
    }

    void Start() override;

    // `languages` in list order.
    static std::vector<LanguageInfo> Sorted(std::vector<LanguageInfo> languages);
};

}  // namespace skarvel
