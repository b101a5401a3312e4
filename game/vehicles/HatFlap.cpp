#include "game/vehicles/HatFlap.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "game/vehicles/HeadCollisionScript.h"

namespace skarvel {

void HatFlap::Start() {
    head_ = Ref<HeadCollisionScript>(GetComponentInParent<HeadCollisionScript>());
    restRotation_ = transform().localRotation();
    restScale_ = transform().localScale();
}

void HatFlap::LateUpdate() {
    // A hat without a head (a ghost's, whose head script is removed) keeps its drawn shape.
    HeadCollisionScript* head = head_.get();
    Apply(head ? head->hatFlapWeight() : 0.0f);
}

void HatFlap::Apply(float weight) {
    float k = Mathf::Clamp(weight, 0.0f, 100.0f) / 100.0f;
    transform().SetLocalRotation(restRotation_ * Euler(0.0f, 0.0f, maxLift * k));
    transform().SetLocalScale({restScale_.x, restScale_.y * (1.0f + maxStretch * k), restScale_.z});
}

}  // namespace skarvel
