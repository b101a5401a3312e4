#pragma once
// The driver's head: any real contact with the world releases the driver (a crash). It also owns
// the hat (flapping while the head falls, knocked off at the crash), the smash effect and the
// smash sound, which plays at most once per 0.2 s.
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace skarvel {

class CarScript;
class Rigidbody2D;
class Renderer;

class HeadCollisionScript : public Component {
public:
    Ref<Object> car;
    Ref<Object> headSmashFX;
    Ref<AudioClip> headSmash;
    Ref<Transform> hatPosition;
    Ref<Object> hatInstance;  // the hat template until creation, the worn hat after

    template <class V> void Fields(V& v) {
        v("car", car);
        v("headSmashFX", headSmashFX);
        v("headSmash", headSmash);
        v("hatPosition", hatPosition);
        v("hatInstance", hatInstance);
    }

    void Awake() override;
    void Update() override;
    void OnCollisionEnter2D(const Collision2D& collision) override;

    bool hatDetached() const { return hatDetached_; }
    bool soundGateOpen() const { return playSoundFx; }
    float impactThreshold() const { return impact; }
    // Weight of the hat's flap shape (its first blend shape), from the head's fall speed.
    float hatFlapWeight() const { return hatFlapWeight_; }

private:
    void AddHat(Object* hat);
    void DetachHat();
    Routine ReopenSoundGate();

    bool hatDetached_ = false;
    Ref<Renderer> hatRenderer;
    Ref<CarScript> script;
    Ref<Rigidbody2D> body;
    bool playSoundFx = true;
    float impact = 0.0f;
    float hatFlapWeight_ = 0.0f;
};

}  // namespace skarvel
