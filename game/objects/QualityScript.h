#pragma once
// QualityScript: button targets that step the rendering quality level up or down.
#include "engine/core/Component.h"

namespace skarvel {

// Buttons' targets for stepping the rendering quality level up or down (expensive changes such as
// the shadow map size are applied at once). Nothing in the game calls them by itself.
class QualityScript : public Component {
public:
    template <class V> void Fields(V&) {}
    void IncreaseQuality();
    void DecreaseQuality();
};

}  // namespace skarvel
