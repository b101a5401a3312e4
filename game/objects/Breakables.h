#pragma once
// Props the vehicle knocks over or smashes. Each breaks by replacing itself with its debris
// template and playing its sound through the ride controller's effect source.
//   ExplodeOnTouch: barrels and mines, burst when the vehicle enters their trigger.
//   CowScript: gives up on the eighth knock.
//   PumpkinSmash: one hard hit or two medium ones while on screen.
//   CrushableBgObject: walls and fences rammed hard once, or medium hard twice.
// Cows and pumpkins are authored kinematic and turn dynamic when they come on screen.
#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "game/ride/LevelManager.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Renderer.h"
#include "engine/core/Object.h"

namespace skarvel {

// The shared fields and the replacement step.
class BreakableProp : public Component {
public:
    Ref<Object> spawnTemplate;
    Ref<LevelManager> levelManager;
    Ref<AudioClip> sfx;

    template <class V> void BreakableFields(V& v) {
        v("spawnTemplate", spawnTemplate);
        v("levelManager", levelManager);
        v("sfx", sfx);
    }

    // Spawns the template in the prop's place, destroys the prop and plays its sound (once).
    void Break();
    bool broken() const { return broken_; }

private:
    bool broken_ = false;
};

class ExplodeOnTouch : public BreakableProp {
public:
    template <class V> void Fields(V& v) { BreakableFields(v); }
    void OnTriggerEnter2D(Collider2D* other) override;
};

class CowScript : public BreakableProp {
public:
    static constexpr int32_t kKnocks = 8;
    template <class V> void Fields(V& v) { BreakableFields(v); }
    void Awake() override;
    void OnBecameVisible() override;
    void OnCollisionEnter2D(const Collision2D& collision) override;
    int32_t collisionCount() const { return collisionCount_; }

private:
    int32_t collisionCount_ = 0;
    Ref<Rigidbody2D> rigidBody_;
};

class PumpkinSmash : public BreakableProp {
public:
    float destroyVelocety = 250.0f;
    template <class V> void Fields(V& v) {
        BreakableFields(v);
        v("destroyVelocety", destroyVelocety);
    }
    void Awake() override;
    void OnBecameVisible() override;
    void OnCollisionEnter2D(const Collision2D& collision) override;
    // One hit at squared relative speed `s` (while seen).
    void Hit(float s);
    int32_t collisionCount() const { return collisionCount_; }

private:
    int32_t collisionCount_ = 0;
    Ref<Rigidbody2D> rigidBody_;
    Ref<Renderer> render_;
};

class CrushableBgObject : public Component {
public:
    Ref<Object> spawnTemplate;
    Ref<AudioClip> sfx;
    Ref<LevelManager> levelManager;
    template <class V> void Fields(V& v) {
        v("spawnTemplate", spawnTemplate);
        v("sfx", sfx);
        v("levelManager", levelManager);
    }
    void OnTriggerEnter2D(Collider2D* other) override;
    bool destroyed() const { return destroyed_; }
    int32_t collisionCount() const { return collisionCount_; }

private:
    void Crush(Collider2D* by, Rigidbody2D* body);
    int32_t collisionCount_ = 0;
    bool destroyed_ = false;
};

}  // namespace skarvel
