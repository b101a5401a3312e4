#pragma once
#include "engine/core/Component.h"

namespace skarvel {

class LevelManager;

// Drives a ride from the keyboard until the ride HUD takes over: right arrow, up arrow or right
// Shift (or the gamepad's first button) for gas; left arrow, down arrow or left Shift to brake and
// reverse; Escape leaves the game; Return asks for a new ride once this one is over.
class KeyboardPedals : public Component {
public:
    Ref<LevelManager> levelManager;
    bool restartRequested = false;

    void Update() override;
};

}  // namespace skarvel
