#include "engine/render/Renderer.h"

#include "engine/core/Object.h"
#include "engine/render/detail/Registry.h"

namespace skarvel {

Renderer::Renderer() { render_detail::Register(this); }
// The material instance stays in RenderResources until Reset: copies of this object may share it.
Renderer::~Renderer() { render_detail::Unregister(this); }

const std::vector<Renderer*>& Renderer::all() { return render_detail::Registry<Renderer>(); }

Material* Renderer::sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0].get(); }

void Renderer::SetSharedMaterial(Material* m) {
    if (sharedMaterials.empty()) sharedMaterials.emplace_back(m);
    else sharedMaterials[0] = Ref<Material>(m);
}

Material* Renderer::material() {
    Material* current = sharedMaterial();
    if (current && current == instance_.get()) return current;
    if (!current) return nullptr;
    Material* copy = Material::CreateCopy(*current);
    copy->name = current->name + " (Instance)";
    instance_ = Ref<Material>(copy);
    SetSharedMaterial(copy);
    return copy;
}

void Renderer::CollectDrawItems(DrawList&, const DrawView&) const {}
void Renderer::CollectShadowCasters(DrawList&) const {}

Bounds Renderer::bounds() const { return Bounds(transform().position(), Vector3(0, 0, 0)); }

const Bounds& Renderer::cullBounds() const {
    Bounds local;
    if (!LocalBounds(local)) {
        cullChain_ = 0;
        cullWorld_ = bounds();
        return cullWorld_;
    }
    const Transform& t = transform();
    if (cullChain_ != t.chainVersion() || !(local == cullLocal_)) {
        cullWorld_ = local.Transformed(t.localToWorldMatrix());
        cullLocal_ = local;
        cullChain_ = t.chainVersion();
    }
    return cullWorld_;
}

}  // namespace skarvel
