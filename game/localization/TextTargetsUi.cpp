#include "engine/ui/Text.h"
#include "game/localization/TextTargets.h"

namespace skarvel {

bool TextTargets::WriteUiText(Object* object, const std::string& text) {
    auto* label = object ? object->GetComponent<Text>() : nullptr;
    if (label) label->SetText(text);
    return label != nullptr;
}

bool TextTargets::WriteUiText(Component* element, const std::string& text) {
    auto* label = dynamic_cast<Text*>(element);
    if (label) label->SetText(text);
    return label != nullptr;
}

}  // namespace skarvel
