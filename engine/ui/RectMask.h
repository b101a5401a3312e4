#pragma once
// RectMask: clips its children to its box for raycasts and visibility.
#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

// Clips its children to its box: what lies outside takes no raycasts and does not count as
// visible (the drawing side clips to the same rect). A scroll view's viewport carries one.
class RectMask final : public Component {
public:
    template <class V> void Fields(V&) {}
    void OnEnable() override;
    void OnDisable() override;
    // The box children are clipped to, in screen pixels.
    Rect clipRect() const;
};

}  // namespace skarvel
