#include "game/menus/PanelOrder.h"

#include "engine/core/Object.h"
#include "game/menus/ModalPanel.h"

namespace skarvel {

void PanelOrder::BringToFront(Transform& panel) {
    panel.SetAsLastSibling();
    for (ModalPanel* modal : FindObjectsOfType<ModalPanel>(true)) {
        Object* dialog = modal->dialogObject();
        if (dialog && dialog->transform().parent() == panel.parent() && &dialog->transform() != &panel) {
            dialog->transform().SetAsLastSibling();
            return;
        }
    }
}

}  // namespace skarvel
