#pragma once
// Scene-wide lighting the renderer applies, and the quality levels players can step through.
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace skarvel {

class RenderSettings {
public:
    static Color ambientLight();
    static void SetAmbientLight(const Color& c);
    // How far from the camera the directional light's shadows reach, world units.
    static float shadowDistance();
    static void SetShadowDistance(float d);
    static void Reset();
};

// Named quality levels, lowest first. A level sets the shadow quality and the shadow map size.
class QualityLevels {
public:
    static const std::vector<std::string>& names();
    static int GetQualityLevel();
    // Applies the level's shadows; out-of-range levels are clamped.
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    static void IncreaseLevel(bool applyExpensiveChanges = true);
    static void DecreaseLevel(bool applyExpensiveChanges = true);
    static int shadowMapSize();
};

}  // namespace skarvel
