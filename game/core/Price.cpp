/*
 * Fills the gem and coin amounts from JSON; a value that is not an object leaves every member at
 * its default.
 */
#include "game/core/Price.h"

#include "game/core/DictionaryExtention.h"

namespace skarvel {

Price::Price(const nlohmann::ordered_json& values) {
    if (!values.is_object()) return;
    // The key's presence decides, not its amount: {"gems": 0, "jams": 5} gives 0 gems.
    Gems = values.contains("gems") ? DictionaryExtention::GetInt(values, "gems", 0)
                                   : DictionaryExtention::GetInt(values, "jams", 0);
    Coins = DictionaryExtention::GetInt(values, "coins", 0);
}

}  // namespace skarvel
