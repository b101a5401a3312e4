#include "game/objects/RotatorScript.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace skarvel {

void RotatorScript::OnWillRenderObject() { transform().Rotate(rotationSpeed * Time::deltaTime()); }

}  // namespace skarvel
