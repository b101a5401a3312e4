#pragma once
// KeyboardPedals: drives a ride from the keyboard or a gamepad.
#include "engine/core/Component.h"
#include "game/ride/PedalInput.h"

namespace skarvel {

class LevelManager;

// Drives a ride from the keyboard, beside any other pedal writer (the HUD, a pilot): right arrow,
// up arrow or right Shift (or the gamepad's first button) for gas; left arrow, down arrow or left
// Shift to brake and reverse; without a HUD, Escape leaves the game and Return asks for a new ride
// once this one is over (a HUD handles both keys itself). The keys are read when the ride
// controller takes the pedals, before the frame's fixed steps, so a key reaches the wheels in the
// frame it is pressed.
class KeyboardPedals : public Component {
public:
    Ref<LevelManager> levelManager;
    bool restartRequested = false;

    // Drives `manager` from now on (the same as setting levelManager, without waiting for Start).
    void Drive(LevelManager* manager);

    void Start() override;
    void Update() override;

private:
    void Bind();
    Pedals Held() const;

    PedalInput::Writer writer_;
    Ref<LevelManager> boundTo_;  // whose pedals writer_ holds
};

}  // namespace skarvel
