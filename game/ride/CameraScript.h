#pragma once
// The level camera's follower. The ride controller hands it the vehicle body to follow, the
// finish position to stop at, and tells it when the finish is reached; how it moves is the
// camera's own business.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

class CameraScript : public Component {
public:
    Ref<Object> player;
    Vector3 endPosition{0, 0, 0};
    bool finished = false;

    template <class V> void Fields(V& v) {
        v("player", player);
        v("endPosition", endPosition);
    }
};

}  // namespace skarvel
