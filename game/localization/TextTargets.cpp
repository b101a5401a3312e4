#include "game/localization/TextTargets.h"

#include "engine/localization/TextTarget.h"
#include "engine/render/TextMesh.h"

namespace skarvel {

bool TextTargets::Write(Object* object, const std::string& text) {
    if (!object) return false;
    if (auto* target = object->GetComponent<TextTarget>()) {
        target->SetText(text);
        return true;
    }
    if (WriteUiText(object, text)) return true;
    if (auto* mesh = object->GetComponent<TextMesh>()) {
        mesh->text = text;
        return true;
    }
    return false;
}

bool TextTargets::Write(Component* element, const std::string& text) {
    if (auto* target = dynamic_cast<TextTarget*>(element)) {
        target->SetText(text);
        return true;
    }
    if (WriteUiText(element, text)) return true;
    if (auto* mesh = dynamic_cast<TextMesh*>(element)) {
        mesh->text = text;
        return true;
    }
    return false;
}

}  // namespace skarvel
