#pragma once
// A slippery solid block drawn like a pool: the flat top seen in perspective and the front face,
// with a low-friction physics material on its (solid) box collider.
#include "engine/core/Component.h"
#include "engine/physics/PhysicsMaterial2D.h"
#include "engine/render/Material.h"
#include "game/ride/PoolMesh.h"

namespace skarvel {

class IceScript : public Component {
public:
    AreaRect rect;
    float width = 2.1f;
    Ref<Material> material;
    Ref<PhysicsMaterial2D> physicsMaterial;

    template <class V> void Fields(V& v) {
        v("rect", rect);
        v("width", width);
        v("material", material);
        v("physicsMaterial", physicsMaterial);
    }

    void Awake() override;
};

}  // namespace skarvel
