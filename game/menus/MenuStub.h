#pragma once
// The stand-in main menu's buttons: ride the selected level again, or leave the game.
#include <string>

#include "engine/core/Component.h"

namespace skarvel {

class MenuStub final : public Component {
public:
    template <class V> void Fields(V&) {}

    // Starts the level the game manager has selected (the last one ridden), or the first level
    // with the free vehicle when nothing is selected yet, and loads its scene.
    void RideAgain();
    void Quit();

    // The keyboard and the remote: Return (or the gamepad's first button) rides again, Escape leaves.
    void Update() override;
    // The menu is ready to be seen: the curtain lifts.
    void Start() override;

    // The scene the last RideAgain loaded; empty when there was none to load.
    std::string lastScene;
};

}  // namespace skarvel
