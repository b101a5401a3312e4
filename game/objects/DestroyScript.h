#pragma once
// DestroyScript: destroys a chosen object when an event or handler asks.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

// Destroys a chosen object on demand (from animation events or interface handlers).
class DestroyScript : public Component {
public:
    Ref<Object> objectToDestroy;
    template <class V> void Fields(V& v) { v("objectToDestroy", objectToDestroy); }
    void Destroy();
};

}  // namespace skarvel
