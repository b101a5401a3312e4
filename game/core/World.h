#pragma once
// A world: a group of levels with its own name and look.
#include <string>

#include "engine/content/Record.h"

namespace skarvel {

class World : public Record {
public:
    std::string identifier;  // "world." + identifier is its localized name
    bool comingSoon = false;  // announced, not playable yet
    std::string gameServicesUnlockAchievement;  // reported at 100 % when a game in this world starts

    template <class V> void Fields(V& v) {
        v("identifier", identifier);
        v("comingSoon", comingSoon);
        v("gameServicesUnlockAchievement", gameServicesUnlockAchievement);
    }
};

}  // namespace skarvel
