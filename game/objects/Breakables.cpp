#include "game/objects/Breakables.h"

#include "engine/content/Resources.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Renderer.h"
#include "game/ride/LevelManager.h"

namespace skarvel {

void BreakableProp::Break() {
    if (broken_) return;
    broken_ = true;
    if (Object* t = spawnTemplate.get()) Instantiate(t, transform().position(), transform().rotation());
    Destroy(object());
    if (LevelManager* m = levelManager.get(); m && sfx) m->PlaySfxClip(sfx.get(), 1.0f);
}

void ExplodeOnTouch::OnTriggerEnter2D(Collider2D* other) {
    if (other && other->object()->layer == PhysicsLayers::Vehicle) Break();
}

void CowScript::Awake() { rigidBody_ = Ref<Rigidbody2D>(GetComponent<Rigidbody2D>()); }

void CowScript::OnBecameVisible() {
    if (Rigidbody2D* b = rigidBody_.get()) b->SetIsKinematic(false);
}

void CowScript::OnCollisionEnter2D(const Collision2D&) {
    if (++collisionCount_ >= kKnocks) Break();
}

void PumpkinSmash::Awake() {
    rigidBody_ = Ref<Rigidbody2D>(GetComponent<Rigidbody2D>());
    Renderer* r = GetComponent<Renderer>();
    if (!r) r = GetComponentInChildren<Renderer>();
    render_ = Ref<Renderer>(r);
}

void PumpkinSmash::OnBecameVisible() {
    if (Rigidbody2D* b = rigidBody_.get()) b->SetIsKinematic(false);
}

void PumpkinSmash::OnCollisionEnter2D(const Collision2D& collision) {
    Renderer* r = render_.get();
    if (!r || !r->isVisible()) return;
    const Vector2 v = collision.relativeVelocity;
    Hit(v.x * v.x + v.y * v.y);
}

void PumpkinSmash::Hit(float s) {
    if (s > destroyVelocety) {
        Break();
    } else if (s > 40.0f) {
        if (++collisionCount_ >= 2) Break();
    }
}

void CrushableBgObject::OnTriggerEnter2D(Collider2D* other) {
    Rigidbody2D* body = other ? other->attachedRigidbody() : nullptr;
    if (!body || destroyed_) return;
    const Vector2 v = body->velocity();
    const float s = v.x * v.x + v.y * v.y;
    if (s > 60.0f) {
        Crush(other, body);
    } else if (s > 10.0f) {
        if (++collisionCount_ >= 2) Crush(other, body);
    }
}

void CrushableBgObject::Crush(Collider2D* by, Rigidbody2D* body) {
    destroyed_ = true;
    const Vector3 wall = transform().position(), at = by->transform().position();
    body->AddForce(Vector2(wall.x - at.x, wall.y - at.y) * -50.0f);
    if (LevelManager* m = levelManager.get(); m && sfx) m->PlaySfxClip(sfx.get(), 1.0f);
    if (Object* t = spawnTemplate.get()) Instantiate(t, transform().position(), transform().rotation());
    Destroy(object());
}

}  // namespace skarvel
