/*
 * Connects a toggle to an animator flag: each change of the toggle plays a click and sets "On" to
 * the same value.
 */
#include "game/menus/MoreOptions.h"

#include "game/audio/AudioManager.h"

namespace skarvel {

void MoreOptions::Awake() {
    Toggle* t = button.get();
    // The flag prevents a second listener, which would double every click.
    if (!t || listening_) return;
    listening_ = true;
    Ref<MoreOptions> self(this);
    t->onValueChanged.AddListener([self](bool on) {
        if (MoreOptions* m = self.get()) m->OnValueChanged(on);
    });
}

void MoreOptions::OnEnable() {
    if (Toggle* t = button.get()) t->SetIsOn(false);
}

void MoreOptions::OnValueChanged(bool on) {
    AudioManager::PlayClick();
    if (Animator* a = panelAnimator.get()) a->SetBool("On", on);
}

}  // namespace skarvel
