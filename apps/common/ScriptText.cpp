// Apart from the UI headers: the world text mesh and the UI name their anchors alike.
#include "apps/common/ScriptRunner.h"
#include "apps/common/ScriptText.h"
#include "engine/localization/TextTarget.h"
#include "engine/render/TextMesh.h"

namespace skarvel {

std::optional<std::string> ScriptRunner::TextOf(const Object* o) {
    if (!o) return std::nullopt;
    for (Component* c : o->GetComponents<Component>()) {
        if (auto* t = dynamic_cast<TextTarget*>(c)) return t->GetText();
        if (auto* m = dynamic_cast<TextMesh*>(c)) return m->text;
        if (const std::string* label = script_text::UiLabelText(c)) return *label;
    }
    return std::nullopt;
}

}  // namespace skarvel
