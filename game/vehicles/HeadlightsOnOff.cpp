#include "game/vehicles/HeadlightsOnOff.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider2D.h"
#include "game/vehicles/RustyScript.h"

namespace skarvel {

void HeadlightsOnOff::OnTriggerEnter2D(Collider2D* other) {
    if (lightsChanged_ || !other) return;
    // The first vehicle found is kept (only wheeled vehicles: a hovercraft keeps its lights as built).
    if (!rustyScript_) rustyScript_ = Ref<RustyScript>(other->GetComponentInParent<RustyScript>());
    RustyScript* vehicle = rustyScript_.get();
    if (!vehicle) return;
    vehicle->EnableHeadlights(turnLightsOn);
    lightsChanged_ = true;
}

void HeadlightsOnOff::OnTriggerExit2D(Collider2D*) { lightsChanged_ = false; }

}  // namespace skarvel
