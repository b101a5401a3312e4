/*
 * Joins the localized world name and the label; a level without a world looks up the bare key
 * "world.".
 */
#include "game/core/LevelName.h"

#include "game/core/Level.h"
#include "game/core/StringExtensions.h"

namespace skarvel {

std::string LevelName::GetLevelName(const Level& level) {
    const World* world = level.world.get();
    std::string worldName = StringExtensions::Localize("world." + (world ? world->identifier : std::string()));
    return worldName + "\u00A0" + level.label;
}

}  // namespace skarvel
