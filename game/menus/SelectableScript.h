#pragma once
// The base of the menu's selectable buttons (the garage's vehicle buttons): an identifier the
// menu finds them by, and what choosing one does.
#include <optional>
#include <string>

#include "engine/core/Component.h"

namespace skarvel {

class SelectableScript : public Component {
public:
    std::string _identifier;

    template <class V> void Fields(V& v) { v("_identifier", _identifier); }

    virtual std::string identifier() const { return _identifier; }
    virtual void Select() {}
    // The caption the button shows, or none when it draws its own.
    virtual std::optional<std::string> ButtonCaptionText() const { return std::nullopt; }
};

}  // namespace skarvel
