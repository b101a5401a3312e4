#include "game/objects/QualityScript.h"

#include "engine/content/Registry.h"
#include "engine/render/RenderSettings.h"

namespace skarvel {

void QualityScript::IncreaseQuality() { QualityLevels::IncreaseLevel(true); }
void QualityScript::DecreaseQuality() { QualityLevels::DecreaseLevel(true); }

}  // namespace skarvel
