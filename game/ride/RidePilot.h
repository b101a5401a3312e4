#pragma once
// Scripted drivers for headless rides: they press the ride controller's pedals as a player's
// HUD would.
#include <optional>
#include <string>

#include "engine/core/Component.h"

namespace skarvel {

class LevelManager;

class RidePilot : public Component {
public:
    enum class Kind {
        FullThrottle,  // forward pedal held
        Idle,          // no pedal
        Reverse,       // reverse pedal held
        Auto,          // drives to the finish, easing off and tilting to stay upright
    };

    Kind kind = Kind::Auto;
    Ref<LevelManager> levelManager;

    static std::optional<Kind> Parse(const std::string& name);
    static const char* Name(Kind kind);

    // Reads the vehicle every physics step, so the pedals follow the pose without a frame's lag.
    void FixedUpdate() override;

private:
    void Decide(bool& go, bool& stop);
};

}  // namespace skarvel
