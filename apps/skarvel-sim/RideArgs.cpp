#include "apps/skarvel-sim/RideArgs.h"

#include <sstream>

#include "apps/skarvel-sim/SimCommand.h"

namespace skarvel {

namespace {
bool ParseUpgrades(const std::string& text, std::array<int32_t, 4>& out) {
    std::stringstream in(text);
    std::string part;
    size_t n = 0;
    while (std::getline(in, part, ',')) {
        if (n >= 4 || part.empty()) return false;
        size_t used = 0;
        try {
            long v = std::stol(part, &used);
            if (used != part.size() || v < -1000000 || v > 1000000) return false;
            out[n++] = int32_t(v);
        } catch (...) {
            return false;
        }
    }
    return n == 4;
}
}  // namespace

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
        std::array<int32_t, 4> u{};
        if (!ParseUpgrades(a.upgrades, u)) {
            error = "--upgrades takes four whole numbers, such as 1,1,1,1";
            return false;
        }
        options.upgrades = u;
    }
    auto kind = RidePilot::Parse(a.pilot);
    if (!kind) {
        error = "unknown pilot '" + a.pilot + "' (full-throttle, idle, reverse, auto)";
        return false;
    }
    options.pilot = *kind;
    try {
        size_t used = 0;
        unsigned long s = std::stoul(a.seed, &used);
        if (used != a.seed.size() || s > 0xffffffffUL) throw std::out_of_range("seed");
        options.seed = uint32_t(s);
    } catch (...) {
        error = "--seed takes a whole number";
        return false;
    }
    return true;
}

}  // namespace skarvel
