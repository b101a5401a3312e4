#pragma once
// A text on screen looked up by key, redrawn on every language change.
#include <string>

#include "game/localization/LocalizedBehaviour.h"

namespace skarvel {

class LocalizedText : public LocalizedBehaviour {
public:
    std::string localizedKey = "INSERT_KEY_HERE";
    bool upperCase = false;

    template <class V> void Fields(V& v) {
        v("localizedKey", localizedKey);
        v("upperCase", upperCase);
    }

    // Writes the text into the text element on the same object.
    void OnLanguageChanged(LanguageManager* manager) override;
};

}  // namespace skarvel
