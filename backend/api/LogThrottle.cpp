/*
 * Writes a new error line at once and only counts its repeats until tick reports them. Both work
 * on the seen_ map, and the public methods take the lock before touching shared state. Summaries
 * and the forgetting of old lines happen only in tick; without regular calls, repeats stay
 * unreported and a full map stays full.
 */
#include "backend/api/LogThrottle.h"

namespace skarvel::backend::api {

// The caller must hold lock_. A null output drops the text.
void LogThrottle::write(const std::string& text) {
    if (!out_) return;
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void LogThrottle::setOutput(std::FILE* out) {
    std::lock_guard g(lock_);
    out_ = out;
}

void LogThrottle::line(const std::string& text) {
    auto now = Clock::now();
    std::lock_guard g(lock_);
    auto it = seen_.find(text);
    if (it != seen_.end()) {
        ++it->second.repeats;
        return;
    }
    if (seen_.size() >= kMaxDistinct) {
        // The first untracked line starts the interval; the text of these lines is not kept.
        if (others_++ == 0) othersSince_ = now;
        return;
    }
    seen_.emplace(text, Seen{now, 0});
    write(text);
}

void LogThrottle::tick(Clock::time_point now) {
    std::lock_guard g(lock_);
    auto secs = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (now - it->second.since < interval_) {
            ++it;
            continue;
        }
        if (it->second.repeats == 0) {
            // Quiet for a whole interval: the next occurrence is written in full again.
            it = seen_.erase(it);
            continue;
        }
        char tail[96];
        std::snprintf(tail, sizeof tail, " (repeated %zu times in %.0f s)", it->second.repeats,
                      secs(now - it->second.since));
        write(it->first + tail);
        // The entry stays with a fresh count, so the text remains held back until an interval
        // passes without a repeat.
        it->second = Seen{now, 0};
        ++it;
    }
    if (others_ && now - othersSince_ >= interval_) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "(%zu more error lines of other kinds in %.0f s)", others_,
                      secs(now - othersSince_));
        write(msg);
        others_ = 0;
    }
}

LogThrottle& ErrorLog() {
    static LogThrottle log;
    return log;
}

}  // namespace skarvel::backend::api
