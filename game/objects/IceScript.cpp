#include "game/objects/IceScript.h"

#include "engine/core/Object.h"
#include "engine/physics/BoxCollider2D.h"

namespace skarvel {

void IceScript::Awake() {
    AttachPoolMesh(object(), rect, width, material.get());
    BoxCollider2D* box = GetComponent<BoxCollider2D>();
    if (!box) box = object()->AddComponent<BoxCollider2D>();
    box->SetIsTrigger(false);
    box->SetSharedMaterial(physicsMaterial.get());
}

}  // namespace skarvel
