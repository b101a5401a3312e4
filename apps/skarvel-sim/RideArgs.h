#pragma once
// The ride selection that skarvel-sim's ride and shot commands share.
#include <string>
#include <vector>

#include "game/ride/RideRunner.h"

namespace skarvel {

struct RideArgs {
    std::string level, vehicle, upgrades, pilot, seed = "0";
};

// Takes --level (required), --vehicle, --upgrades, --pilot and --seed out of args.
bool TakeRideArgs(std::vector<std::string>& args, RideArgs& out, std::string& error);
// Checks the values and fills the ride's selection; false with *error when one is malformed.
bool ToRideOptions(const RideArgs& args, RideOptions& options, std::string& error);
// A ride's start-up error with, for an unknown level or vehicle, where to find the known ones.
std::string ExplainRideError(const std::string& error);

}  // namespace skarvel
