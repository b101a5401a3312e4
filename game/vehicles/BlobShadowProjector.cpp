/*
 * Chooses once, in Awake, between disabling itself and adding a Projector set up from its fields;
 * without a material neither happens.
 */
#include "game/vehicles/BlobShadowProjector.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/platform/QualitySettings.h"
#include "engine/render/Projector.h"

namespace skarvel {

void BlobShadowProjector::Awake() {
    if (QualitySettings::shadows() != ShadowQuality::Disable) {
        SetEnabled(false);
        return;
    }
    Material* m = material.get();
    if (!m) return;
    auto* p = object()->AddComponent<Projector>();
    p->nearClipPlane = nearClippingPlane;
    p->farClipPlane = farClippingPlane;
    p->fieldOfView = fieldOfView;
    p->aspectRatio = aspectRatio;
    // -1025 is ~(1 << 10): every bit but Terrain's is set.
    p->ignoreLayers = ignoredLayers;
    p->material = Ref<Material>(m);
}

}  // namespace skarvel
