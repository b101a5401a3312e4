#pragma once
// MeshFilter: holds the mesh its object's MeshRenderer draws.
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace skarvel {

// The mesh a MeshRenderer on the same object draws.
class MeshFilter : public Component {
public:
    Mesh* sharedMesh() const { return mesh_.get(); }
    void SetSharedMesh(Mesh* m) { mesh_ = Ref<Mesh>(m); }
    // This filter's own copy of the mesh, made on first use unless it already holds one made at
    // run time (content meshes are never edited in place).
    Mesh* mesh();
    void SetMesh(Mesh* m) { SetSharedMesh(m); }

    template <class V> void Fields(V& v) { v("mesh", mesh_); }

private:
    Ref<Mesh> mesh_;
    Ref<Mesh> own_;
};

}  // namespace skarvel
