#pragma once
// A ledge that breaks loose when the vehicle touches it and vanishes a second later.
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "game/ride/LevelManager.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Renderer.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace skarvel {

class CollapsingPlatform : public Component {
public:
    Ref<Object> platformDetachFX;
    Ref<Object> platformDestroyFX;
    Ref<LevelManager> levelManager;
    Ref<AudioClip> audioClip;

    template <class V> void Fields(V& v) {
        v("platformDetachFX", platformDetachFX);
        v("platformDestroyFX", platformDestroyFX);
        v("levelManager", levelManager);
        v("audioClip", audioClip);
        v("waitSeconds", waitSeconds_);
    }

    void Awake() override;
    void OnCollisionEnter2D(const Collision2D& collision) override;
    void OnTriggerEnter2D(Collider2D* other) override;

    bool falling() const { return rb_.get() != nullptr; }
    Renderer* platform() const { return platform_.get(); }

private:
    void BreakLoose(float drag, float mass, bool setMass);
    void PlaySound();
    Routine Vanish();

    Ref<Renderer> platform_;
    float waitSeconds_ = 1.0f;
    Ref<Rigidbody2D> rb_;
};

}  // namespace skarvel
