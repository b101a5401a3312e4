#pragma once
// AlphaEffect: a camera image effect that fades the picture towards the background colour.
#include <string>

#include "engine/render/ImageEffect.h"
#include "engine/render/Material.h"

namespace skarvel {

// On a camera: fades its picture towards the camera's background colour; `alpha` 1 shows the
// picture as drawn, 0 only the background.
class AlphaEffect : public ImageEffect {
public:
    float alpha = 1.0f;
    std::string shader = "Hidden/AlphaEffect";

    template <class V> void Fields(V& v) {
        v("alpha", alpha);
        v("shader", shader);
    }

    void Awake() override;
    void OnDestroy() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override;
    Material* material() const { return material_.get(); }

private:
    Ref<Material> material_;
};

}  // namespace skarvel
