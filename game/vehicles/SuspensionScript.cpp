#include "game/vehicles/SuspensionScript.h"

#include "engine/content/Registry.h"
#include "game/vehicles/PartPointing.h"

namespace skarvel {

void SuspensionScript::Start() {
    if (Object* w = wheel.get()) referenceDistance_ = glm::distance(transform().position(), w->transform().position());
}

Vector3 SuspensionScript::ScaleFor(float r) { return {r, Mathf::Clamp((1.0f - r) * 2.0f + 1.0f, 0.75f, 2.0f), 1.0f}; }

void SuspensionScript::Update() {
    Object* w = wheel.get();
    if (!w) return;
    Vector3 wp = w->transform().position();
    // A spring that started on its wheel has no rest length to compare with; it stays unstretched
    // rather than dividing by zero.
    float r = referenceDistance_ > 1e-6f ? glm::distance(transform().position(), wp) / referenceDistance_ : 1.0f;
    transform().SetLocalScale(ScaleFor(r));
    PointAt(transform(), wp);
}

}  // namespace skarvel
