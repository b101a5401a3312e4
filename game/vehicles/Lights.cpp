#include "game/vehicles/Lights.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"

namespace skarvel {

namespace {
void Collect(Transform& t, std::vector<Ref<Transform>>& out) {
    out.emplace_back(&t);
    for (Transform* c : t.children()) Collect(*c, out);
}
}  // namespace

void Lights::Awake() {
    childTransform_.clear();
    Collect(transform(), childTransform_);
}

void Lights::OnCollisionEnter2D(const Collision2D&) {
    if (smashed_) return;
    smashed_ = true;
    if (Object* fx = smashHeadlightFX.get()) Instantiate(fx, transform().position(), Quaternion(1, 0, 0, 0));
    for (auto& t : childTransform_)
        if (Transform* tr = t.get()) tr->object()->SetActive(false);
    ::skarvel::Destroy(object());
}

}  // namespace skarvel
