#pragma once
// Bringing a menu panel in front of its siblings while the scene's dialog stays in front of it:
// a dialog opened from the panel (a link's address, a failure) must not end up behind it.
#include "engine/core/Transform.h"

namespace skarvel {

class PanelOrder {
public:
    static void BringToFront(Transform& panel);
};

}  // namespace skarvel
