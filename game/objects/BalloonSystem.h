#pragma once
// The finish balloons. BalloonScript: one balloon on a rope of hinged segments down to the
// ground, resting (kinematic) until it comes on screen. BalloonSystem: the celebration the ride
// controller starts at the finish or an unlock mark: cheering, then the balloons pop one after
// another with confetti and fireworks.
#include <cstdint>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/ride/Celebration.h"

namespace skarvel {

class BalloonScript : public Component {
public:
    template <class V> void Fields(V& v) {
        v("rope", rope_);
        v("ropeStart", ropeStart_);
        v("offset", offset_);
    }

    void Start() override;
    void OnBecameVisible() override;

    Vector3 Position() const { return transform().position(); }
    void DestroyBalloon() { Destroy(object()); }
    const std::vector<Ref<Rigidbody2D>>& ropeSegments() const { return rbRopeSegment_; }

private:
    void SetKinematic(bool on);

    Ref<Object> rope_;
    Ref<Transform> ropeStart_;
    Vector3 offset_{0, 0, 0};
    Ref<Object> ropeSegment_;
    std::vector<Ref<Rigidbody2D>> rbRopeSegment_;
};

class BalloonSystem : public Celebration {
public:
    template <class V> void Fields(V& v) {
        v("confetti", confetti_);
        v("sfxFireworks", sfxFireworks_);
        v("sfxCheering", sfxCheering_);
        v("balloonsScript", balloonsScript_);
    }

    void Celebrate() override;

    int32_t count() const { return count_; }
    int32_t popped() const { return popped_; }
    int32_t routines() const { return routines_; }

private:
    Routine Confetti();

    Ref<Object> confetti_;
    Ref<AudioClip> sfxFireworks_;
    Ref<AudioClip> sfxCheering_;
    std::vector<Ref<BalloonScript>> balloonsScript_;
    int32_t count_ = -1;
    float delay_ = 0.05f;
    int32_t popped_ = 0;
    int32_t routines_ = 0;
};

}  // namespace skarvel
