#pragma once
// Record: the base of design-time data loaded from content files and shared by resource path.
#include <string>

#include "engine/core/Ref.h"

namespace skarvel {

// Design-time data that lives in content files rather than on an object (settings, levels,
// worlds, vehicle descriptions). Loaded once by resource path and shared.
class Record : public EngineObject {
public:
    std::string name;
    // The resource path it was loaded from, empty for records made in code.
    std::string resourcePath;
};

}  // namespace skarvel
