/*
 * Supplies the current time from a replaceable clock and converts it to whole seconds.
 */
#include "game/core/DateTimeExtenstions.h"

namespace skarvel {

namespace {
// An empty function means the system clock.
std::function<DateTimeExtenstions::TimePoint()>& Clock() {
    static std::function<DateTimeExtenstions::TimePoint()> c;
    return c;
}
}  // namespace

int64_t DateTimeExtenstions::GetUnixTimestamp(TimePoint time) {
    auto d = time.time_since_epoch();
    // 1.9 s gives 1, and -1.5 s gives -1 rather than -2.
    auto s = std::chrono::duration_cast<std::chrono::seconds>(d);  // truncates toward zero
    return s.count();
}

DateTimeExtenstions::TimePoint DateTimeExtenstions::UtcNow() {
    auto& c = Clock();
    return c ? c() : std::chrono::system_clock::now();
}

// Goes through UtcNow, so a replaced clock moves timestamps too.
int64_t DateTimeExtenstions::Now() { return GetUnixTimestamp(UtcNow()); }

void DateTimeExtenstions::SetClock(std::function<TimePoint()> clock) { Clock() = std::move(clock); }

}  // namespace skarvel
