#include "game/menus/ModalPanel.h"

namespace skarvel {

ModalPanel* ModalPanel::instance() { return nullptr; }
ModalPanel* ModalPanel::Show(const Options&) { return this; }
void ModalPanel::Dismiss(std::function<void()> callback) {
    if (callback) callback();
}
bool ModalPanel::visible() const { return false; }
void ModalPanel::OnCustomAction(int32_t) {}
ModalPanel* ModalPanel::getCurrent(Object*) { return nullptr; }
void ModalPanel::ShowFailed(std::function<void()>) {}
void ModalPanel::OnShowAnimationEnd() {}
void ModalPanel::OnHideAnimationEnd() {}

}  // namespace skarvel
