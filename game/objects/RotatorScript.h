#pragma once
// RotatorScript: spins its object while a camera sees it (the coins).
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace skarvel {

// Turns its object about its local axes each time a camera is about to draw it, so it only turns
// while seen (and once per camera that sees it).
class RotatorScript : public Component {
public:
    // Moves only drawn parts: idle while nothing draws.
    static constexpr bool kVisualOnly = true;
    Vector3 rotationSpeed{0, 0, -100};  // degrees per second
    template <class V> void Fields(V& v) { v("rotationSpeed", rotationSpeed); }
    void OnWillRenderObject() override;
};

}  // namespace skarvel
