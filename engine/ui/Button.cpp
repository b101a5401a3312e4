/*
 * Sends left clicks and submits through Press(), so both pass the same active and interactable
 * check before onClick fires; other pointer buttons do nothing.
 */
#include "engine/ui/Button.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerTrigger.h"

namespace skarvel {

bool Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return false;
    onClick.Invoke();
    return true;
}
void Button::OnPointerClick(const PointerEventData& e) {
    if (e.button == PointerButton::Left) Press();
}
void Button::OnSubmit(const BaseEventData&) { Press(); }


}  // namespace skarvel
