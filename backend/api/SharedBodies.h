#pragma once
// Download bodies shared between the answers in flight: many clients fetching the same ghost at
// once hold one copy of it, however slowly they read.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace skarvel::backend::api {

class SharedBodies {
public:
    // The buffer in flight for `key` when it holds the same bytes, else a new one for `bytes`.
    std::shared_ptr<const std::string> share(const std::string& key, std::string bytes) {
        std::lock_guard g(lock_);
        auto& slot = live_[key];
        if (auto p = slot.lock(); p && *p == bytes) return p;
        auto p = std::make_shared<const std::string>(std::move(bytes));
        slot = p;
        if (live_.size() > 2 * lastLive_ + 64) {
            for (auto it = live_.begin(); it != live_.end();) it = it->second.expired() ? live_.erase(it) : std::next(it);
            lastLive_ = live_.size();
        }
        return p;
    }

private:
    std::mutex lock_;
    std::unordered_map<std::string, std::weak_ptr<const std::string>> live_;
    size_t lastLive_ = 0;
};

}  // namespace skarvel::backend::api
