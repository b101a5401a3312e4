#include "game/objects/BalloonSystem.h"

#include <cmath>

#include "engine/content/Resources.h"
#include "engine/core/Random.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Renderer.h"
#include "game/audio/AudioManager.h"

namespace skarvel {

void BalloonScript::Start() {
    HingeJoint2D* current = GetComponent<HingeJoint2D>();
    if (current) current->SetConnectedAnchor({0.0f, 0.5f});
    Object* tmpl = rope_.get();
    Transform* ground = ropeStart_.get();
    if (tmpl && ground) {
        const Vector3 base = ground->position();
        Transform* parent = transform().parent();
        // The segment's height, measured on the first one made.
        Object* probe = Instantiate(tmpl, base, Quaternion(1, 0, 0, 0), parent);
        float h = 0.0f;
        if (Renderer* r = probe ? probe->GetComponentInChildren<Renderer>() : nullptr) h = r->bounds().size().y;
        if (h <= 1e-4f) h = 0.25f;
        const Vector3 top = transform().position() - offset_;
        const float dist = std::sqrt((top.x - base.x) * (top.x - base.x) + (top.y - base.y) * (top.y - base.y) +
                                     (top.z - base.z) * (top.z - base.z));
        const int n = std::max(1, int(std::ceil(dist / h)));
        for (int i = 0; i < n; ++i) {
            Object* seg = i == 0 ? probe : Instantiate(tmpl, base, Quaternion(1, 0, 0, 0), parent);
            seg->transform().SetPosition(base + Vector3(0.0f, h * float(n - i - 1), 0.0f));
            Rigidbody2D* body = seg->GetComponent<Rigidbody2D>();
            rbRopeSegment_.push_back(Ref<Rigidbody2D>(body));
            if (current) current->SetConnectedBody(body);
            current = seg->GetComponent<HingeJoint2D>();
            ropeSegment_ = Ref<Object>(seg);
        }
    }
    SetKinematic(true);
}

void BalloonScript::SetKinematic(bool on) {
    // Resting, the balloon and its rope also sleep: kinematic bodies joined to each other would
    // otherwise be solved every step until they come on screen.
    auto set = [on](Rigidbody2D* b) {
        if (!b) return;
        b->SetIsKinematic(on);
        if (on) b->Sleep();
    };
    set(GetComponent<Rigidbody2D>());
    for (auto& s : rbRopeSegment_) set(s.get());
}

void BalloonScript::OnBecameVisible() { SetKinematic(false); }

void BalloonSystem::Celebrate() {
    Celebration::Celebrate();
    if (sfxCheering_) AudioManager::PlaySfxClip(sfxCheering_.get(), 1.0f);
    if (count_ <= 0) StartRoutine(Confetti());
}

Routine BalloonSystem::Confetti() {
    ++routines_;
    while (true) {
        ++count_;
        if (count_ >= int32_t(balloonsScript_.size())) break;
        co_await WaitSeconds{delay_};
        if (BalloonScript* b = balloonsScript_[size_t(count_)].get()) {
            if (Object* c = confetti_.get()) Instantiate(c, b->Position(), Quaternion(1, 0, 0, 0));
            if (sfxFireworks_) AudioManager::PlaySfxClip(sfxFireworks_.get(), 1.0f);
            b->DestroyBalloon();
            ++popped_;
        }
        delay_ = Random::Range(0.1f, 0.25f);
    }
}

}  // namespace skarvel
