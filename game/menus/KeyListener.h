#pragma once
// Widgets of the menu that take key presses (keyboard, TV remote, gamepad): the menu offers each
// key press to the listeners of its visible panels, topmost first, until one takes it.

namespace skarvel {

class IKeyListener {
public:
    virtual ~IKeyListener() = default;
    // True when this widget has handled the key press of this frame.
    virtual bool OnKeyDown() = 0;
};

}  // namespace skarvel
