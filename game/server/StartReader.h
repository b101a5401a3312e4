#pragma once
// Reads what the start answer carries beyond the envelope: the gift (an empty message and no
// gems when there is none).
#include <string>

#include <nlohmann/json.hpp>

#include "game/server/ServerTypes.h"

namespace skarvel {

struct StartAnswer {
    Gift gift;
    std::string error;
    bool ok() const { return error.empty(); }
};

class StartReader {
public:
    static StartAnswer Read(const nlohmann::ordered_json& answer);
};

}  // namespace skarvel
