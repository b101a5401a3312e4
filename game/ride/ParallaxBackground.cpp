#include "game/ride/ParallaxBackground.h"

#include "engine/content/Registry.h"
#include "engine/render/Camera.h"

namespace skarvel {

namespace {
Transform* MainCameraTransform() {
    Camera* c = Camera::main();
    return c ? &c->transform() : nullptr;
}
}  // namespace

void ParallaxBackground::Awake() { sceneCamera = Ref<Transform>(MainCameraTransform()); }

void ParallaxBackground::Start() {
    // The camera may come later in the scene than the background.
    if (!sceneCamera) sceneCamera = Ref<Transform>(MainCameraTransform());
    if (Transform* cam = sceneCamera.get()) cameraStartPos = cam->position();
    if (Transform* b = bg1.get()) bg1StartPos = b->localPosition();
}

void ParallaxBackground::Update() {
    Transform* cam = sceneCamera.get();
    if (!cam) return;
    Vector3 c = cam->position();
    transform().SetPosition({c.x, c.y, transform().position().z});
    float d = cameraStartPos.x - c.x;
    // Both layers start from the first layer's start position.
    if (Transform* b = bg1.get()) b->SetLocalPosition(bg1StartPos + Vector3(0.3f * d, 0, 0));
    if (Transform* b = bg2.get()) b->SetLocalPosition(bg1StartPos + Vector3(0.1f * d, 0, 0));
}

}  // namespace skarvel
