#pragma once
// ToggleGroup: keeps at most one of its toggles on.
#include <vector>

#include "engine/core/Component.h"

namespace skarvel {

class Toggle;

// At most one of its toggles is on; exactly one unless switching all off is allowed.
class ToggleGroup final : public Component {
public:
    bool allowSwitchOff = false;

    template <class V> void Fields(V& v) { v("allowSwitchOff", allowSwitchOff); }

    void Start() override;

    void RegisterToggle(Toggle* t);
    void UnregisterToggle(Toggle* t);
    // Turns the others off because `t` came on.
    void NotifyToggleOn(Toggle* t, bool sendCallback = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // With switching off not allowed: one on when none is, only the first when several are.
    void EnsureValidState();
    const std::vector<Toggle*>& toggles() const { return toggles_; }

private:
    std::vector<Toggle*> toggles_;
};

}  // namespace skarvel
