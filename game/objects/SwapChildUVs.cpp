#include "game/objects/SwapChildUVs.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/MeshFilter.h"

namespace skarvel {

void SwapChildUVs::Start() {
    for (Transform* child : transform().children()) {
        auto* filter = child->object()->GetComponent<MeshFilter>();
        Mesh* m = filter ? filter->mesh() : nullptr;
        if (m) m->SetUV(m->uv2());
    }
}

}  // namespace skarvel
