#pragma once
// MeshRenderer: draws its object's mesh with its materials and casts shadows.
#include "engine/render/Renderer.h"

namespace skarvel {

// Draws the mesh of the object's MeshFilter with one material per submesh (one submesh here: the
// first material draws the triangles, further materials draw them again on top).
class MeshRenderer : public Renderer {
public:
    template <class V> void Fields(V& v) { RendererFields(v); }
    Bounds bounds() const override;
    void CollectDrawItems(DrawList& list, const DrawView& view) const override;
    void CollectShadowCasters(DrawList& list) const override;
    // The object's MeshFilter, looked up again only once the last one found is gone.
    class MeshFilter* filter() const;

private:
    mutable Ref<Component> filter_;
};

}  // namespace skarvel
