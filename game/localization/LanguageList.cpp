#include "game/localization/LanguageList.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "game/localization/LanguageItem.h"
#include "game/localization/Localization.h"

namespace skarvel {

const std::vector<std::string> LanguageList::order = {"en", "zh-Hans", "zh-Hant", "ja", "es", "fr", "de", "pt"};

std::vector<LanguageInfo> LanguageList::Sorted(std::vector<LanguageInfo> languages) {
    auto rank = [](const std::string& code) {
        auto it = std::find(order.begin(), order.end(), code);
        return size_t(it - order.begin());  // order.size() for the others
    };
    std::stable_sort(languages.begin(), languages.end(), [&](const LanguageInfo& a, const LanguageInfo& b) {
        size_t ra = rank(a.code), rb = rank(b.code);
        if (ra != rb) return ra < rb;
        return ra == order.size() && a.code < b.code;
    });
    return languages;
}

void LanguageList::Start() {
    LanguageManager* m = manager.get();
    if (!m) m = Localization::manager();
    manager = Ref<LanguageManager>(m);
    Object* row = itemTemplate.get();
    if (!m || !row) {
        Log::Error("LanguageList \"", name(), "\": ", m ? "no row template" : "no languages");
        return;
    }
    for (const LanguageInfo& language : Sorted(m->supportedLanguages())) {
        Object* copy = Instantiate(row, &transform());
        LanguageItem* item = copy ? copy->GetComponentInChildren<LanguageItem>(true) : nullptr;
        if (item) item->SetLanguage(language);
        else Log::Error("LanguageList \"", name(), "\": the row template has no LanguageItem");
    }
}


}  // namespace skarvel
