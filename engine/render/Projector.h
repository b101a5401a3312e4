#pragma once
// Projector: projects a material onto the renderers in its frustum (blob shadows).
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace skarvel {

// Projects its material along its local +z onto the renderers inside its frustum whose layer is not
// in `ignoreLayers` (blob shadows under vehicles).
class Projector : public Component {
public:
    float nearClipPlane = 0.1f;
    float farClipPlane = 100.0f;
    float fieldOfView = 60.0f;
    float aspectRatio = 1.0f;
    bool orthographic = false;
    float orthographicSize = 10.0f;
    Ref<Material> material;
    int ignoreLayers = 0;

    Projector();
    ~Projector() override;

    template <class V> void Fields(V& v) {
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("fieldOfView", fieldOfView);
        v("aspectRatio", aspectRatio);
        v("orthographic", orthographic);
        v("orthographicSize", orthographicSize);
        v("material", material);
        v("ignoreLayers", ignoreLayers);
    }

    Matrix4x4 projectionMatrix() const;
    Matrix4x4 viewMatrix() const;
    // Whether a renderer on `layer` receives the projection.
    bool Affects(int layer) const { return layer >= 0 && layer < 32 && !(ignoreLayers & (1 << layer)); }

    static const std::vector<Projector*>& registry();
};

}  // namespace skarvel
