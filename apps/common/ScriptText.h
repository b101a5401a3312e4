#pragma once
#include <string>

namespace skarvel {
class Component;
namespace script_text {

// The text of a UI label component; null for any other component.
const std::string* UiLabelText(Component* c);

}  // namespace script_text
}  // namespace skarvel
