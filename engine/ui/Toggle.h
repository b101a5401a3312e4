#pragma once
// Toggle: an on/off control, optionally one of a ToggleGroup.
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UiEvent.h"

namespace skarvel {

// On/off control; a click or submit flips it. Its graphic (the check mark) is enabled while on.
class Toggle : public Selectable {
public:
    Ref<Graphic> graphic;
    UiEvent<bool> onValueChanged;

    template <class V> void Fields(V& v) {
        Selectable::Fields(v);
        v("isOn", isOn_);
        v("graphic", graphic);
        v("group", group_);
        v("onValueChanged", onValueChanged);
    }

    bool isOn() const { return isOn_; }
    // Listeners hear only real changes; a group may keep it on.
    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    ToggleGroup* group() const { return group_.get(); }
    void SetGroup(ToggleGroup* g);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(const PointerEventData& e) override;
    void OnSubmit(const BaseEventData& e) override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void ShowGraphic();
    bool isOn_ = false;
    Ref<ToggleGroup> group_;
    Ref<ToggleGroup> registeredWith_;
};

}  // namespace skarvel
