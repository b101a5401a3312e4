#pragma once
// The level buttons' raycaster: ranks its canvas by `priority` instead of the canvas's sort
// order, so the buttons take pointer events ahead of (or behind) the other canvases.
#include "engine/ui/GraphicRaycaster.h"

namespace skarvel {

class LevelsRaycaster : public GraphicRaycaster {
public:
    int32_t priority = 0;

    template <class V> void Fields(V& v) {
        GraphicRaycaster::Fields(v);
        v("priority", priority);
    }

    int sortingOrder() const override { return priority; }
};

}  // namespace skarvel
