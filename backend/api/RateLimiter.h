#pragma once
// Token buckets per key (a device, or an address for requests without one).
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace skarvel::backend::api {

class RateLimiter {
public:
    RateLimiter(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
    bool allow(const std::string& key);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    static constexpr int kShards = 16;
    struct Shard {
        std::mutex lock;
        std::unordered_map<std::string, Bucket> buckets;
        std::chrono::steady_clock::time_point lastSweep{};
    };
    double rate_, burst_;
    Shard shards_[kShards];
};

}  // namespace skarvel::backend::api
