#pragma once
// Lets a button react to keys (it is clicked when one of its keys is pressed) and, by default,
// keeps every key press from reaching the panels below it and the menu's quit prompt.
#include <vector>

#include "engine/core/Component.h"
#include "engine/input/KeyCode.h"
#include "game/menus/KeyListener.h"

namespace skarvel {

class KeyboardButtonScript : public Component, public IKeyListener {
public:
    std::vector<KeyCode> keys{KeyCode::None};
    bool consumeAllKeys = true;

    template <class V> void Fields(V& v) {
        v("keys", keys);
        v("consumeAllKeys", consumeAllKeys);
    }

    bool OnKeyDown() override;
    // Sends a pointer click to the button on this object; true when a handler took it.
    bool Click();
};

}  // namespace skarvel
