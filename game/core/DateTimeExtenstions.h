#pragma once
// Unix timestamps, and the one clock the game's rules read "now" from (tests move it).
#include <chrono>
#include <cstdint>
#include <functional>

namespace skarvel {

class DateTimeExtenstions {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    // Whole seconds since 1970-01-01 00:00:00 UTC, truncated.
    static int64_t GetUnixTimestamp(TimePoint time);
    // The current UTC time.
    static TimePoint UtcNow();
    // GetUnixTimestamp(UtcNow()).
    static int64_t Now();
    // Replaces the clock; null restores the system clock.
    static void SetClock(std::function<TimePoint()> clock);
};

}  // namespace skarvel
