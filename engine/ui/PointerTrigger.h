#pragma once
// PointerTrigger: listener lists for an object's pointer events.
#include "engine/core/Component.h"
#include "engine/ui/EventData.h"
#include "engine/ui/UiEvent.h"

namespace skarvel {

// Listener lists for an object's pointer events, for widgets whose behaviour lives elsewhere
// (a pedal whose press and release drive the ride).
class PointerTrigger final : public Component {
public:
    UiEvent<const PointerEventData&> onPointerDown, onPointerUp, onPointerClick, onPointerEnter, onPointerExit;

    template <class V> void Fields(V& v) {
        v("onPointerDown", onPointerDown);
        v("onPointerUp", onPointerUp);
        v("onPointerClick", onPointerClick);
        v("onPointerEnter", onPointerEnter);
        v("onPointerExit", onPointerExit);
    }

    void OnPointerDown(const PointerEventData& e) override { onPointerDown.Invoke(e); }
    void OnPointerUp(const PointerEventData& e) override { onPointerUp.Invoke(e); }
    void OnPointerClick(const PointerEventData& e) override { onPointerClick.Invoke(e); }
    void OnPointerEnter(const PointerEventData& e) override { onPointerEnter.Invoke(e); }
    void OnPointerExit(const PointerEventData& e) override { onPointerExit.Invoke(e); }
};

}  // namespace skarvel
