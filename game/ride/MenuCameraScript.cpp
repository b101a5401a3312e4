/*
 * Derives the camera's world x afresh from the image holder's local x, on enabling and every
 * update, so no drift accumulates.
 */
#include "game/ride/MenuCameraScript.h"

#include "engine/content/Registry.h"
#include "engine/render/Camera.h"

namespace skarvel {

void MenuCameraScript::OnEnable() {
    if (Camera* c = camera.get()) c->SetEnabled(true);
    Follow();
}

void MenuCameraScript::Update() { Follow(); }

void MenuCameraScript::OnDisable() {
    if (Camera* c = camera.get()) c->SetEnabled(false);
}

void MenuCameraScript::Follow() {
    Camera* c = camera.get();
    Object* holder = imageHolder.get();
    if (!c || !holder) return;
    Vector3 p = c->transform().position();
    // The sign is opposite: a holder at local x -1000 puts the camera at 11.4, keeping y and z.
    p.x = -0.0114f * holder->transform().localPosition().x;
    c->transform().SetPosition(p);
}

}  // namespace skarvel
