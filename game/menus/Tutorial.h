#pragma once
// The tutorial trigger the menu's screens run after each step of the player; the tutorials
// themselves decide whether one starts or advances.

namespace skarvel {

class Tutorial {
public:
    static void Trigger();
};

}  // namespace skarvel
