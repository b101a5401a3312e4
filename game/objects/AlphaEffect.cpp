#include "game/objects/AlphaEffect.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderResources.h"

namespace skarvel {

void AlphaEffect::Awake() {
    // Private to this effect: made here, never saved with content.
    Material* m = Material::Create(shader);
    m->name = "AlphaEffect";
    material_ = Ref<Material>(m);
}

void AlphaEffect::OnDestroy() {
    if (Material* m = material_.get()) DestroyResource(m);
}

void AlphaEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    Material* m = material_.get();
    if (!m) {
        Graphics::Blit(source, destination);
        return;
    }
    if (auto* cam = GetComponent<Camera>()) m->SetColor("_Background", cam->backgroundColor);
    m->SetFloat("_Alpha", alpha);
    Graphics::Blit(source, destination, m);
}

}  // namespace skarvel
