#include "engine/render/MeshFilter.h"

#include "engine/content/Registry.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderResources.h"

namespace skarvel {

Mesh* MeshFilter::mesh() {
    Mesh* m = mesh_.get();
    if (!m) return nullptr;
    if (m == own_.get()) return m;
    Mesh* copy = m->Clone();
    own_ = Ref<Mesh>(copy);
    mesh_ = own_;
    return copy;
}

MeshFilter* MeshRenderer::filter() const {
    if (auto* f = static_cast<MeshFilter*>(filter_.get())) return f;
    auto* f = GetComponent<MeshFilter>();
    filter_ = Ref<Component>(f);
    return f;
}

Bounds MeshRenderer::bounds() const {
    auto* f = filter();
    Mesh* m = f ? f->sharedMesh() : nullptr;
    if (!m || m->vertexCount() == 0) return Renderer::bounds();
    return m->bounds().Transformed(transform().localToWorldMatrix());
}

SKARVEL_COMPONENT(MeshFilter)
SKARVEL_COMPONENT(MeshRenderer)

}  // namespace skarvel
