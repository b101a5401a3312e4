#include "backend/api/RateLimiter.h"

#include <algorithm>
#include <functional>

namespace skarvel::backend::api {

bool RateLimiter::allow(const std::string& key) {
    if (rate_ <= 0) return true;
    auto now = std::chrono::steady_clock::now();
    Shard& s = shards_[std::hash<std::string>{}(key) % kShards];
    std::lock_guard g(s.lock);
    // Drop buckets that have been full for a while, so idle devices cost no memory.
    if (now - s.lastSweep > std::chrono::seconds(60)) {
        s.lastSweep = now;
        for (auto it = s.buckets.begin(); it != s.buckets.end();) {
            double idle = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.tokens + idle * rate_ >= burst_ ? s.buckets.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = s.buckets.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        double dt = std::chrono::duration<double>(now - b.last).count();
        b.tokens = std::min(burst_, b.tokens + dt * rate_);
        b.last = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

}  // namespace skarvel::backend::api
