#pragma once
// HeadlightsOnOff: a trigger zone that switches a vehicle's headlights on or off.
#include "engine/core/Component.h"

namespace skarvel {

class RustyScript;

// A trigger zone (a tunnel mouth, a dark stretch) that switches a wheeled vehicle's headlights on
// or off as it drives in; once per stay: leaving the zone arms it again.
class HeadlightsOnOff : public Component {
public:
    bool turnLightsOn = true;
    template <class V> void Fields(V& v) { v("turnLightsOn", turnLightsOn); }

    void OnTriggerEnter2D(Collider2D* other) override;
    void OnTriggerExit2D(Collider2D* other) override;

    bool lightsChanged() const { return lightsChanged_; }

private:
    bool lightsChanged_ = false;
    Ref<RustyScript> rustyScript_;
};

}  // namespace skarvel
