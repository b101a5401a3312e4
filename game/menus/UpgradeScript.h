#pragma once
// One upgrade row of the upgrade panel: equipped and bought levels, price, upgrade and downgrade.
#include "engine/core/Component.h"

namespace skarvel {

class UpgradeScript : public Component {
public:
    template <class V> void Fields(V&) {}
    // After a vehicle was selected.
    void Init() {}
    void Refresh() {}
};

}  // namespace skarvel
