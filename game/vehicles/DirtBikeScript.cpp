#include "game/vehicles/DirtBikeScript.h"

#include "engine/content/Registry.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/vehicles/PartPointing.h"

namespace skarvel {

void DirtBikeScript::Awake() {
    if (auto* rb = GetComponent<Rigidbody2D>()) {
        Vector2 c = rb->centerOfMass();
        rb->SetCenterOfMass({c.x, c.y - 0.1f});
    }
}

void DirtBikeScript::Update() {
    Object* handle = rearWheelHandle.get();
    Object* w = rearWheel.get();
    if (handle && w) PointAt(handle->transform(), w->transform().position());
}

}  // namespace skarvel
