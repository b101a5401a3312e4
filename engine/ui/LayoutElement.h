#pragma once
// LayoutElement: a child's own minimum, preferred and flexible sizes for its layout group.
#include "engine/core/Component.h"

namespace skarvel {

// What a child asks of the layout group above it; negative values leave a size to the child's
// graphic or own layout group.
class LayoutElement final : public Component {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;

    template <class V> void Fields(V& v) {
        v("ignoreLayout", ignoreLayout);
        v("minWidth", minWidth);
        v("minHeight", minHeight);
        v("preferredWidth", preferredWidth);
        v("preferredHeight", preferredHeight);
        v("flexibleWidth", flexibleWidth);
        v("flexibleHeight", flexibleHeight);
    }
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace skarvel
