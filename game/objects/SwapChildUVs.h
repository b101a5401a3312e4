#pragma once
// SwapChildUVs: makes distant mesh copies draw with their second texture coordinate set.
#include "engine/core/Component.h"

namespace skarvel {

// Distant copies of a mesh use its second texture coordinate set: each direct child's mesh (its own
// copy) gets uv2 as its uv.
class SwapChildUVs : public Component {
public:
    template <class V> void Fields(V&) {}
    void Start() override;
};

}  // namespace skarvel
