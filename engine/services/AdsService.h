#pragma once
// The ads service: full-screen video ads at named placements. The game reaches it only through
// its ads manager, which picks the implementation: on the desktop our own house ads, on a phone
// the ad network's SDK behind this same interface. Tests install their own.
#include <functional>
#include <string>

namespace skarvel {

// How a shown ad ended.
enum class AdResult {
    Finished = 0,  // watched to its end
    Skipped = 1,   // closed by the player before its end
    Failed = 2,    // could not be played
};

class AdsService {
public:
    virtual ~AdsService() = default;

    // Whether ads can run on this device at all.
    virtual bool IsSupported() const = 0;
    // Prepares the service for the application `gameId`; nothing is ready before this.
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    // Whether an ad can be shown at `placement` now.
    virtual bool IsReady(const std::string& placement) const = 0;
    // Plays the ad of `placement`: `started` when it begins to play (not at all when it fails
    // before), then `finished` exactly once when it ends. Both run later on the main thread.
    virtual void Show(const std::string& placement, std::function<void()> started,
                      std::function<void(AdResult)> finished) = 0;
};

// A device without ads: nothing is ever ready.
class NoAdsService : public AdsService {
public:
    bool IsSupported() const override { return false; }
    void Initialize(const std::string&, bool) override {}
    bool IsReady(const std::string&) const override { return false; }
    // Never asked, since nothing is ready; reports a failure all the same.
    void Show(const std::string&, std::function<void()>, std::function<void(AdResult)> finished) override {
        if (finished) finished(AdResult::Failed);
    }
};

}  // namespace skarvel
