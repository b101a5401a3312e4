#pragma once
// Button: a selectable that fires onClick.
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace skarvel {

// Clicked by a left press and release on it, or by submit while selected.
class Button : public Selectable {
public:
    UiEvent<> onClick;

    template <class V> void Fields(V& v) {
        Selectable::Fields(v);
        v("onClick", onClick);
    }

    // Clicks it now when it is active and interactable; whether it did.
    bool Press();

    void OnPointerClick(const PointerEventData& e) override;
    void OnSubmit(const BaseEventData& e) override;
};

}  // namespace skarvel
