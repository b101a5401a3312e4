#pragma once
// Writing a text into whatever shows it: a component implementing TextTarget (the UI label),
// else a world TextMesh.
#include <string>

#include "engine/core/Object.h"

namespace skarvel {

class TextTargets {
public:
    // Into the text element on `object`; false when it has none.
    static bool Write(Object* object, const std::string& text);
    // Into `element` (a TextTarget or a TextMesh); false when it is neither.
    static bool Write(Component* element, const std::string& text);
};

}  // namespace skarvel
