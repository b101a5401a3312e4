#pragma once
// Update notes and messages from the server's answers. Their texts go through the Devanagari
// display form (the fix-up, when the game's font needs it) so Hindi notes show right.
#include <nlohmann/json.hpp>

#include "game/server/ServerTypes.h"

namespace skarvel {

class EntityParser {
public:
    using Json = nlohmann::ordered_json;
    // Throw ReadError when a required key is missing or of the wrong kind.
    static Update ToUpdate(const Json& info);
    static Message ToMessage(const Json& info);
};

}  // namespace skarvel
