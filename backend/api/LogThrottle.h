#pragma once
// Error lines that repeat (a store outage fails every request the same way) are written once,
// then summarised: a count of the repeats every few seconds instead of a line per request.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

namespace skarvel::backend::api {

class LogThrottle {
public:
    using Clock = std::chrono::steady_clock;
    explicit LogThrottle(std::FILE* out = stderr, std::chrono::milliseconds interval = std::chrono::seconds(5))
        : out_(out), interval_(interval) {}

    void line(const std::string& text);  // writes it, or counts it when it is a repeat
    // Writes the counts of lines whose interval has passed; called every second or so.
    void tick(Clock::time_point now = Clock::now());

    void setOutput(std::FILE* out);

private:
    struct Seen {
        Clock::time_point since;  // start of the current counting interval
        size_t repeats = 0;
    };
    static constexpr size_t kMaxDistinct = 256;
    void write(const std::string& text);
    std::mutex lock_;
    std::FILE* out_;
    std::chrono::milliseconds interval_;
    std::unordered_map<std::string, Seen> seen_;
    size_t others_ = 0;  // lines not tracked because too many distinct ones were
    Clock::time_point othersSince_{};
};

// The server's error log (standard error).
LogThrottle& ErrorLog();

}  // namespace skarvel::backend::api
