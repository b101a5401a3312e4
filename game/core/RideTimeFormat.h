#pragma once
// Ride times as the HUD and the result panels show them: 12.05 / 1:05.30, or with tenths.
#include <string>

namespace skarvel {

class RideTimeFormat {
public:
    static std::string ToFormattedRideTimeWithHundredths(float t);
    static std::string ToFormattedRideTimeWithTenths(float t);
};

}  // namespace skarvel
