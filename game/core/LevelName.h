#pragma once
// LevelName: a level's display name ("Forest 3") from its world and label.
#include <string>

namespace skarvel {

class Level;

class LevelName {
public:
    // The localized world name, a no-break space, the level's label ("Forest 3").
    static std::string GetLevelName(const Level& level);
};

}  // namespace skarvel
