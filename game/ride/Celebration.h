#pragma once
// Something at the finish (or an unlock mark) that celebrates when the ride controller says so,
// such as the finish balloons.
#include "engine/core/Component.h"

namespace skarvel {

class Celebration : public Component {
public:
    virtual void Celebrate() { ++celebrations; }
    int celebrations = 0;
};

}  // namespace skarvel
