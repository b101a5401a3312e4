#pragma once
// What the ride controller writes into the HUD and reads back from it. The HUD controller of the
// "GameUI" scene (UIScript) derives from this; the ride runs the same with no HUD at all.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/serialization/Guid.h"
#include "game/core/PlayerData.h"
#include "game/ghosts/GhostMetadata.h"

namespace skarvel {

class LevelManager;

class RideHud : public Component {
public:
    Ref<LevelManager> levelManager;  // none until the ride controller links itself
    // The HUD's own pedals (touch, and the keys it turns into pedal presses). Once linked, the ride
    // controller reads them as one writer among others, so they add to the keyboard's rather than
    // replace them; set them before the frame's fixed steps to drive in that frame.
    bool go = false;
    bool stop = false;
    Guid uuid;
    int32_t meters = 0;
    float progress = 0.0f;
    float ghostProgess = -1.0f;
    float bestProgress = 0.0f;
    int32_t coins = 0;
    float fuel = 1.0f;
    bool fuelLow = false;
    bool outOfFuel = false;
    bool completed = false;
    bool finished = false;
    PlayerData::Score::Improvement improvement = PlayerData::Score::Improvement::None;
    float time = 0.0f;

    // The ride has ended with this reason ("finish", "crash", "fuel", "user").
    virtual void GameDidEnd(const std::string& reason) { endReason = reason; }
    // Takes the ride picture with this object in view.
    virtual void TakePicture(Object* /*subject*/) { pictureTaken = true; }
    virtual void ShowInstructions() {}
    virtual void ShowVersusPanel(const GhostMetadata& /*ghost*/) {}

    // What the base view was told, for headless runs and tests.
    std::string endReason;
    bool pictureTaken = false;
};

}  // namespace skarvel
