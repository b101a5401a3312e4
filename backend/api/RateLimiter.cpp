/*
 * Limits how often a key may act, using token buckets that refill without a timer. Each call
 * credits the time since the bucket was last used and then takes one token. Keys are hashed onto
 * separately locked shards, whose recency list and index must change together.
 */
#include "backend/api/RateLimiter.h"

#include <algorithm>
#include <functional>

namespace skarvel::backend::api {

RateLimiter::RateLimiter(double perSecond, double burst, size_t maxKeys)
    : rate_(perSecond), burst_(std::max(1.0, burst)), perShard_(std::max<size_t>(1, maxKeys / kShards)) {}

bool RateLimiter::full(const Bucket& b, Clock::time_point now) const {
    return b.tokens + std::chrono::duration<double>(now - b.last).count() * rate_ >= burst_;
}

bool RateLimiter::allow(std::string_view key, double* retryAfter) {
    if (rate_ <= 0) return true;
    auto now = Clock::now();
    Shard& s = shards_[std::hash<std::string_view>{}(key) % kShards];
    std::lock_guard g(s.lock);
    // The oldest buckets have usually refilled: drop a couple per call so idle keys cost nothing.
    for (int i = 0; i < 2 && !s.lru.empty() && full(s.lru.back(), now); ++i) {
        // The index key is a view of the string inside the list node, so it must be erased before
        // the node goes.
        s.index.erase(s.lru.back().key);
        s.lru.pop_back();
    }
    auto found = s.index.find(key);
    if (found == s.index.end()) {
        if (s.lru.size() >= perShard_) {
            s.index.erase(s.lru.back().key);
            s.lru.pop_back();
        }
        s.lru.push_front(Bucket{std::string(key), burst_ - 1, now});
        s.index.emplace(s.lru.front().key, s.lru.begin());
        return true;
    }
    s.lru.splice(s.lru.begin(), s.lru, found->second);
    Bucket& b = *found->second;
    double dt = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + dt * rate_);
    b.last = now;
    if (b.tokens < 1) {
        // With 0.25 tokens left and 0.5 per second, the wait is 0.75 / 0.5 = 1.5 seconds.
        if (retryAfter) *retryAfter = (1 - b.tokens) / rate_;
        return false;
    }
    b.tokens -= 1;
    return true;
}

size_t RateLimiter::size() const {
    size_t n = 0;
    for (const Shard& s : shards_) {
        std::lock_guard g(s.lock);
        n += s.lru.size();
    }
    return n;
}

}  // namespace skarvel::backend::api
