#pragma once
// One row of the language picker.
#include "engine/core/Component.h"
#include "engine/localization/LanguageInfo.h"

namespace skarvel {

class LanguageItem : public Component {
public:
    // The row's label (a TextTarget or a TextMesh).
    Ref<Component> text;
    LanguageInfo _language;

    template <class V> void Fields(V& v) {
        v("text", text);
        v("_language", _language);
    }

    // Names the row after the language's English name and labels it with the native name in
    // upper case (language-neutral rules), as the Devanagari font is to be given it.
    void SetLanguage(const LanguageInfo& language);
    const LanguageInfo& language() const { return _language; }
    // The row was tapped: the game switches to its language.
    void OnClick();
};

}  // namespace skarvel
