#pragma once
// Small components for the engine's demo scene: they show the frame loop, a routine and a
// template being instantiated, headless or on screen.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace skarvel {

// Turns its object around z at a steady rate.
class DemoSpinner : public Component {
public:
    float degreesPerSecond = 90.0f;
    template <class V> void Fields(V& v) { v("degreesPerSecond", degreesPerSecond); }
    void Update() override;
};

// Drops a copy of `prefab` every `interval` seconds, up to `count`, each living `lifetime` seconds.
class DemoSpawner : public Component {
public:
    Ref<Object> prefab;
    float interval = 0.5f;
    int count = 5;
    float lifetime = 1.2f;
    int spawned = 0;
    template <class V> void Fields(V& v) {
        v("prefab", prefab);
        v("interval", interval);
        v("count", count);
        v("lifetime", lifetime);
    }
    void Start() override;

private:
    Routine Spawn();
};

// Falls under a constant acceleration in fixed steps (no physics engine needed).
class DemoFaller : public Component {
public:
    float gravity = -9.81f;
    float velocity = 0.0f;
    template <class V> void Fields(V& v) { v("gravity", gravity); }
    void FixedUpdate() override;
};

}  // namespace skarvel
