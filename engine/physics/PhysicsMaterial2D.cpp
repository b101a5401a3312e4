#include "engine/physics/PhysicsMaterial2D.h"

#include "engine/content/Registry.h"

namespace skarvel {

// Content names its physics materials by resource path ({"record": "PhysicsMaterial2D", ...}).

}  // namespace skarvel
