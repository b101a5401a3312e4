#include "game/core/RideTimeFormat.h"

#include <cmath>
#include <cstdint>

namespace skarvel {

namespace {

std::string Pad(int64_t v, int width) {
    std::string s = std::to_string(v);
    while (int(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// The fraction is taken in float arithmetic, as the times are floats everywhere else, so a
// time shows the digits its float value has (59.999 gives 59.99, not 60.00).
std::string Format(float t, float scale, int digits) {
    int64_t s = static_cast<int64_t>(t);
    int64_t c = static_cast<int64_t>(std::floor(t * scale)) % static_cast<int64_t>(scale);
    if (c < 0) c = -c;
    if (s < 60) return std::to_string(s) + "." + Pad(c, digits);
    return std::to_string(s / 60) + ":" + Pad(s % 60, 2) + "." + Pad(c, digits);
}

}  // namespace

std::string RideTimeFormat::ToFormattedRideTimeWithHundredths(float t) { return Format(t, 100.0f, 2); }

std::string RideTimeFormat::ToFormattedRideTimeWithTenths(float t) { return Format(t, 10.0f, 1); }

}  // namespace skarvel
