#pragma once
// Token buckets per key (a device, or an address for requests without a valid one). The number
// of buckets is bounded: the least recently used go first, and a bucket that has refilled is
// dropped early since it is the same as no bucket at all.
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skarvel::backend::api {

class RateLimiter {
public:
    // perSecond 0 disables the limit.
    RateLimiter(double perSecond, double burst, size_t maxKeys = 50000);
    // Takes a token from `key`'s bucket. When there is none, returns false and sets *retryAfter
    // to the seconds until there will be one.
    bool allow(std::string_view key, double* retryAfter = nullptr);
    size_t size() const;  // buckets held

private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        std::string key;
        double tokens;
        Clock::time_point last;
    };
    static constexpr int kShards = 16;
    struct Shard {
        mutable std::mutex lock;
        std::list<Bucket> lru;  // most recently used first
        std::unordered_map<std::string_view, std::list<Bucket>::iterator> index;  // keys live in lru
    };
    bool full(const Bucket& b, Clock::time_point now) const;
    double rate_, burst_;
    size_t perShard_;
    Shard shards_[kShards];
};

}  // namespace skarvel::backend::api
