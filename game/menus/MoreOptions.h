#pragma once
// A toggle that slides an options panel in and out; the panel starts closed each time it is shown.
#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Toggle.h"

namespace skarvel {

class MoreOptions : public Component {
public:
    Ref<Animator> panelAnimator;  // with the boolean "On"
    Ref<Toggle> button;

    template <class V> void Fields(V& v) {
        v("panelAnimator", panelAnimator);
        v("button", button);
    }

    void Awake() override;
    void OnEnable() override;
    void OnValueChanged(bool on);

private:
    bool listening_ = false;
};

}  // namespace skarvel
