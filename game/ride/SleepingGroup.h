#pragma once
// A group of level objects kept cheap until needed. The ride controller wakes every group for a
// moment while the HUD loads, so their bodies settle once, then puts them back to sleep.
#include "engine/core/Component.h"

namespace skarvel {

class SleepingGroup : public Component {
public:
    virtual void WakeUp() {}
    virtual void Sleep() {}
};

}  // namespace skarvel
