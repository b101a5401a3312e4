#include "game/objects/IceScript.h"

#include "engine/core/Object.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

namespace skarvel {

void IceScript::Awake() {
    PoolMeshData data = BuildPoolMesh(rect, width);
    Mesh* mesh = Mesh::Create(object()->name);
    mesh->SetVertices(std::move(data.vertices));
    mesh->SetUV(std::move(data.uv));
    mesh->SetTriangles(std::move(data.triangles));
    mesh->RecalculateNormals();
    MeshFilter* filter = GetComponent<MeshFilter>();
    if (!filter) filter = object()->AddComponent<MeshFilter>();
    filter->SetSharedMesh(mesh);
    MeshRenderer* renderer = GetComponent<MeshRenderer>();
    if (!renderer) renderer = object()->AddComponent<MeshRenderer>();
    if (material) renderer->sharedMaterials = {material};
    BoxCollider2D* box = GetComponent<BoxCollider2D>();
    if (!box) box = object()->AddComponent<BoxCollider2D>();
    box->SetIsTrigger(false);
    box->SetSharedMaterial(physicsMaterial.get());
}

}  // namespace skarvel
