#pragma once
// Turns keyboard and controller focus moves off for the controls under it, except on a TV,
// where the remote is the only way to reach them.
#include "engine/core/Component.h"

namespace skarvel {

class NavigationScript : public Component {
public:
    template <class V> void Fields(V&) {}
    void Awake() override;
};

}  // namespace skarvel
