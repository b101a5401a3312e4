#pragma once
// The worlds pager of the level view: one page per world, snapping, page dots, keys.
#include <cstdint>

#include "engine/core/Component.h"
#include "game/menus/KeyListener.h"

namespace skarvel {

class World;

class WorldsScrollView : public Component, public IKeyListener {
public:
    template <class V> void Fields(V&) {}

    int32_t selectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int32_t index) { selectedIndex_ = index; }
    World* selectedWorld() const { return nullptr; }
    // A world without a page changes nothing.
    void SetSelectedWorld(World*) {}
    void SelectLast() {}
    bool OnKeyDown() override { return false; }

private:
    int32_t selectedIndex_ = -1;
};

}  // namespace skarvel
