#pragma once
// BlobShadowProjector: the soft shadow under a vehicle when real-time shadows are off.
#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace skarvel {

// A soft shadow projected onto the terrain under a vehicle, only on devices whose quality settings
// have real-time shadows off (with shadows on, the light's own shadows do this).
class BlobShadowProjector : public Component {
public:
    static constexpr float nearClippingPlane = 1.5f;
    static constexpr float farClippingPlane = 5.0f;
    // Every layer but Terrain (10).
    static constexpr int ignoredLayers = -1025;

    float fieldOfView = 30.0f;
    float aspectRatio = 1.0f;
    Ref<Material> material;

    template <class V> void Fields(V& v) {
        v("fieldOfView", fieldOfView);
        v("aspectRatio", aspectRatio);
        v("material", material);
    }

    void Awake() override;
};

}  // namespace skarvel
