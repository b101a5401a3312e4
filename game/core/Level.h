#pragma once
// A level. The record's name is the name of the level's scene.
#include <string>

#include "engine/content/Record.h"
#include "engine/core/Ref.h"
#include "game/core/World.h"

namespace skarvel {

class Level : public Record {
public:
    Ref<World> world;
    std::string identifier;  // key of best scores, prices, ghosts and server requests
    std::string label;       // short label on the level button, e.g. its number in the world
    bool last = false;       // the last level of its world

    template <class V> void Fields(V& v) {
        v("world", world);
        v("identifier", identifier);
        v("label", label);
        v("last", last);
    }
};

}  // namespace skarvel
