#pragma once
// Writing a text into whatever shows it: a component implementing TextTarget, a UI Text label,
// else a world TextMesh.
#include <string>

#include "engine/core/Object.h"

namespace skarvel {

class TextTargets {
public:
    // Into the text element on `object`; false when it has none.
    static bool Write(Object* object, const std::string& text);
    // Into `element` (a TextTarget, a UI Text or a TextMesh); false when it is neither.
    static bool Write(Component* element, const std::string& text);

private:
    // The UI label, in its own file: the UI and world text headers both name a TextAnchor.
    static bool WriteUiText(Object* object, const std::string& text);
    static bool WriteUiText(Component* element, const std::string& text);
};

}  // namespace skarvel
