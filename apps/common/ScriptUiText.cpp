// The UI label's text, kept apart from ScriptText.cpp: the UI and the world text mesh headers
// name their anchors alike.
#include "apps/common/ScriptText.h"
#include "engine/ui/Text.h"

namespace skarvel::script_text {

const std::string* UiLabelText(Component* c) {
    auto* t = dynamic_cast<Text*>(c);
    return t ? &t->text() : nullptr;
}

}  // namespace skarvel::script_text
