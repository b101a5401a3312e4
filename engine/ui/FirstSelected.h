#pragma once
// Marks where keyboard and gamepad navigation starts on a panel: while the panel is shown and the
// player steers with keys, the selection lands on this selectable when it has none (the panel
// opened, or the selected button went away). The latest panel shown wins.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace skarvel {

class Selectable;

class FirstSelected final : public Component {
public:
    // The selectable to start on; the first usable one at or below this object when not set.
    Ref<Selectable> selectable;

    template <class V> void Fields(V& v) { v("selectable", selectable); }

    // The selectable it starts on now, or null when none is usable.
    Selectable* Target() const;

    // Enabled markers, latest enabled last.
    static const std::vector<FirstSelected*>& all();
    // The marker enabled since the event system last looked, if still enabled; cleared by reading.
    static FirstSelected* TakeNewest();
    static void ResetRegistry();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace skarvel
