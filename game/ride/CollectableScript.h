#pragma once
// Things the vehicle picks up when any of its parts enters their trigger: coins, fuel cans and
// checkpoints. A pick-up happens once; with a pick-up animation the item then flies onto the
// vehicle over the animation's length.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

class CarScript;
class Collider2D;
class LevelManager;

class CollectableScript : public Component {
public:
    Ref<Collider2D> collider;
    Ref<Component> animation;  // pick-up animation on a child, if any
    Ref<Component> animator;   // own animation controller, if any
    Ref<CarScript> vehicle;
    Vector3 position{0, 0, 0};
    float length = 0.0f;  // seconds of the pick-up animation
    float passed = 0.0f;
    Ref<LevelManager> levelManager;

    template <class V> void Fields(V& v) {
        v("collider", collider);
        v("animation", animation);
        v("animator", animator);
        v("length", length);
        v("levelManager", levelManager);
    }

    virtual void OnCollected() = 0;

    void Start() override;
    void LateUpdate() override;
    void OnTriggerEnter2D(Collider2D* other) override;

    bool collected() const { return collected_; }
    bool flying() const { return flying_; }

private:
    // Starts the pick-up animation (an animation controller on a child) and takes its length.
    void PlayPickUp();

    bool collected_ = false;
    bool flying_ = false;
};

class CoinScript : public CollectableScript {
public:
    int32_t value = 50;  // 50, 100 or 500

    template <class V> void Fields(V& v) {
        CollectableScript::Fields(v);
        v("value", value);
    }
    void OnCollected() override;
};

class FuelCanScript : public CollectableScript {
public:
    template <class V> void Fields(V& v) { CollectableScript::Fields(v); }
    void OnCollected() override;
};

class Checkpoint : public CollectableScript {
public:
    template <class V> void Fields(V& v) { CollectableScript::Fields(v); }
    void OnCollected() override;
    // The "Collected" trigger was set on its animation controller.
    bool collectedTriggered = false;
};

}  // namespace skarvel
