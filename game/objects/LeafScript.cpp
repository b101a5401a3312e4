#include "game/objects/LeafScript.h"

#include "engine/content/Registry.h"

namespace skarvel {

void LeafScript::Start() {
    if (Object* cam = Object::Find("Main Camera")) cameraPosition_ = Ref<Transform>(&cam->transform());
}

void LeafScript::FixedUpdate() {
    if (Transform* cam = cameraPosition_.get()) {
        Vector3 c = cam->position();
        transform().SetPosition({c.x + 4.0f, c.y, 0.0f});
    }
}

}  // namespace skarvel
