#include "game/menus/LanguagesPanel.h"

#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "game/audio/AudioManager.h"
#include "game/localization/LanguageItem.h"
#include "game/localization/Localization.h"
#include "game/menus/PanelOrder.h"

namespace skarvel {

void LanguagesPanel::Open() {
    AudioManager::PlayClick();
    PanelOrder::BringToFront(transform());
    object()->SetActive(true);
}

void LanguagesPanel::Close() {
    AudioManager::PlayClick();
    object()->SetActive(false);
}

bool LanguagesPanel::OnKeyDown() {
    if (!object()->activeInHierarchy() || !Input::GetKeyDown(KeyCode::Escape)) return false;
    Close();
    return true;
}

void LanguagesPanel::Update() {
    if (!marked_) marked_ = MarkCurrent();
}

bool LanguagesPanel::MarkCurrent() {
    Object* l = list.get();
    if (!l) return true;
    std::vector<LanguageItem*> rows = l->GetComponentsInChildren<LanguageItem>(true);
    if (rows.empty()) return false;
    const std::string current = Localization::language();
    for (LanguageItem* row : rows) {
        const bool isCurrent = row->language().code == current;
        Button* button = row->GetComponent<Button>();
        if (button && hooked_.insert(row).second) {
            // Choosing the language already in use changes nothing, so nothing closes the picker:
            // it closes here (a real change has hidden it already).
            Ref<LanguagesPanel> self(this);
            button->onClick.AddListener([self] {
                if (LanguagesPanel* p = self.get(); p && p->object()->activeSelf()) p->Close();
            });
        }
        for (Transform* t : row->transform().children())
            if (t->object()->name == "current") t->object()->SetActive(isCurrent);
        if (isCurrent && button) button->Select();
    }
    return true;
}

}  // namespace skarvel
