#include "apps/skarvel-sim/RideArgs.h"

#include "apps/common/CommandLine.h"
#include "apps/skarvel-sim/SimCommand.h"

namespace skarvel {

bool TakeRideArgs(std::vector<std::string>& args, RideArgs& out, std::string& error) {
    if (!TakeOption(args, "--level", out.level, error)) {
        if (error.empty()) error = "--level is required";
        return false;
    }
    TakeOption(args, "--vehicle", out.vehicle, error);
    TakeOption(args, "--upgrades", out.upgrades, error);
    TakeOption(args, "--pilot", out.pilot, error);
    TakeOption(args, "--seed", out.seed, error);
    return error.empty();
}

bool ToRideOptions(const RideArgs& a, RideOptions& options, std::string& error) {
    options.level = a.level;
    options.vehicle = a.vehicle;
    if (!a.upgrades.empty()) {
        auto u = ParseUpgradeLevels(a.upgrades, UpgradeMaxLevel(), &error);
        if (!u) return false;
        options.upgrades = *u;
    }
    auto kind = RidePilot::Parse(a.pilot);
    if (!kind) {
        error = "unknown pilot '" + a.pilot + "' (full-throttle, idle, reverse, auto)";
        return false;
    }
    options.pilot = *kind;
    auto seed = ParseWhole(a.seed, 0, 0xffffffffL);
    if (!seed) {
        error = "--seed takes a whole number from 0 to 4294967295 (got '" + a.seed + "')";
        return false;
    }
    options.seed = uint32_t(*seed);
    return true;
}

std::string ExplainRideError(const std::string& error) {
    if (error.rfind("no level ", 0) == 0 || error.rfind("no vehicle ", 0) == 0 || error.rfind("no scene ", 0) == 0)
        return error + " (skarvel-sim levels lists the level and vehicle ids)";
    return error;
}

}  // namespace skarvel
