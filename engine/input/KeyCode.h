#pragma once
// KeyCode: the keys (and gamepad or remote buttons) the game asks about.
#include <string>

namespace skarvel {

// Keys the game asks about. Gamepad and TV-remote buttons count as keys too (JoystickButton0 is the
// remote's centre button and a gamepad's A).
enum class KeyCode {
    None = 0,
    Backspace, Tab, Return, Escape, Space, Delete,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    UpArrow, DownArrow, RightArrow, LeftArrow,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Menu,
    JoystickButton0, JoystickButton1, JoystickButton2, JoystickButton3, JoystickButton4,
    JoystickButton5, JoystickButton6, JoystickButton7, JoystickButton8, JoystickButton9,
    Count
};

// "LeftArrow", "JoystickButton0"; "None" for out-of-range values.
std::string KeyName(KeyCode key);
// The key of a name as KeyName writes it, or None.
KeyCode KeyFromName(const std::string& name);

}  // namespace skarvel
