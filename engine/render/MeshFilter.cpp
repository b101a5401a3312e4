#include "engine/render/MeshFilter.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/DrawList.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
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

void MeshRenderer::CollectDrawItems(DrawList& list, const DrawView& view) const {
    auto* f = filter();
    Mesh* mesh = f ? f->sharedMesh() : nullptr;
    if (!mesh) return;
    Bounds b = bounds();
    DrawItem item;
    item.mesh = mesh;
    item.model = transform().localToWorldMatrix();
    item.distance = view.Depth(b.center);
    list.AddPerMaterial(*this, item, 2000);
    // Blob shadows fall on opaque ground only.
    Material* first = sharedMaterial();
    if (!first || !first->shader()->transparent()) list.receivers.push_back({mesh, item.model, b, object()->layer});
}

void MeshRenderer::CollectShadowCasters(DrawList& list) const {
    Material* m = sharedMaterial();
    if (m && m->shader()->transparent()) return;
    auto* f = filter();
    Mesh* mesh = f ? f->sharedMesh() : nullptr;
    if (!mesh) return;
    DrawItem& item = list.items.emplace_back();
    item.material = m;
    item.mesh = mesh;
    item.model = transform().localToWorldMatrix();
    item.texture = m ? m->mainTexture() : nullptr;
    item.color = m ? m->color() : Color::white();
    item.cutoff = m ? m->GetFloat("_Cutoff", 0.0f) : 0.0f;
}

}  // namespace skarvel
