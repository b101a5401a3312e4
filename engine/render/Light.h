#pragma once
// Light: directional, point and spot lights and their shadow settings.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace skarvel {

enum class LightType { Spot = 0, Directional = 1, Point = 2 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

// A light. The renderer uses the brightest directional light (with its shadows when the quality
// settings allow them) and up to four point or spot lights near the camera (headlights).
class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    int cullingMask = -1;

    Light();
    ~Light() override;

    template <class V> void Fields(V& v) {
        v("lightType", type);  // "type" names the component in documents
        v("color", color);
        v("intensity", intensity);
        v("shadows", shadows);
        v("shadowStrength", shadowStrength);
        v("range", range);
        v("spotAngle", spotAngle);
        v("cullingMask", cullingMask);
    }

    // Every light alive, templates included.
    static const std::vector<Light*>& registry();
};

}  // namespace skarvel
