#pragma once
// GraphicRaycaster: finds the front-most raycast-target graphic of a canvas under a point.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace skarvel {

class Canvas;

// Finds the front-most raycast-target graphic of its canvas under a screen point: later
// siblings (and children) are in front of earlier ones; a subtree under a group that does not
// block raycasts is passed through. A nested canvas with its own raycaster is left to it.
class GraphicRaycaster : public Component {
public:
    bool blockingEnabled = true;  // when false, this raycaster reports nothing

    template <class V> void Fields(V& v) { v("blockingEnabled", blockingEnabled); }

    void OnEnable() override;
    void OnDisable() override;

    virtual RaycastResult Raycast(const Vector2& screenPoint) const;
    Canvas* canvas() const;
    // Its canvas's sort order; a subclass may rank its canvas otherwise.
    virtual int sortingOrder() const;

    // Enabled raycasters on active objects, in the order they were enabled.
    static const std::vector<GraphicRaycaster*>& all();
    // Engine reset: objects went away without their hooks.
    static void ResetRegistry();
};

}  // namespace skarvel
