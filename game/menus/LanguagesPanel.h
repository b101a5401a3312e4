#pragma once
// The language picker as a menu panel: opened from the settings, closed with its back button or
// Escape; it hides itself once a language is chosen (Languages, beside it). When it opens, the
// row of the current language carries its mark and takes the keyboard selection; choosing that
// language again just closes the picker.
//
// Content: on the panel's root object (id "languagesPanel") beside Languages; `list` holds the
// LanguageList whose rows (LanguageItem) may have a child named "current", shown on the row of
// the language in use.
#include <set>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/menus/KeyListener.h"

namespace skarvel {

class LanguagesPanel : public Component, public IKeyListener {
public:
    Ref<Object> list;

    template <class V> void Fields(V& v) { v("list", list); }

    void Open();
    void Close();
    bool OnKeyDown() override;
    void OnEnable() override { marked_ = false; }
    void Update() override;

private:
    // Marks the current language's row; false while the rows are not there yet.
    bool MarkCurrent();
    bool marked_ = false;
    std::set<const void*> hooked_;  // rows whose button closes the picker
};

}  // namespace skarvel
