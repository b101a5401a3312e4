#pragma once
// The rating prompt's content: logs that the player was asked each time it is shown, and hands
// the chosen star count to the dialog it sits in, whose custom action decides what follows.
#include <cstdint>

#include "engine/core/Component.h"

namespace skarvel {

class RateStarsPanel : public Component {
public:
    template <class V> void Fields(V&) {}

    void OnEnable() override;
    void Rate(int32_t rate);
};

}  // namespace skarvel
