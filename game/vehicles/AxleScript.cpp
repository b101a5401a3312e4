/*
 * Re-aims the axle at its wheel on each Update; without a wheel it does nothing.
 */
#include "game/vehicles/AxleScript.h"

#include "engine/content/Registry.h"
#include "game/vehicles/PartPointing.h"

namespace skarvel {

void AxleScript::Update() {
    if (Object* w = wheel.get()) PointAt(transform(), w->transform().position());
}

}  // namespace skarvel
