#pragma once
// The one door to full-screen ads. Until an ads service is plugged in (none on desktop), no
// placement is ever ready and every Show reports "not watched" at once, so the offers that need
// an ad stay hidden and the post-roll is skipped.
#include <functional>
#include <memory>
#include <string>

namespace skarvel {

class AdsService {
public:
    virtual ~AdsService() = default;
    virtual bool IsReady(const std::string& placement) = 0;
    // Plays an ad; `finished(true)` only when it was watched to its end.
    virtual void Show(const std::string& placement, std::function<void(bool)> finished) = 0;
};

class MonetizationManager {
public:
    static constexpr const char* PlacementFreeGift = "freeGift";
    static constexpr const char* PlacementRefuel = "refuel";
    static constexpr const char* PlacementDoubleEarnings = "doubleEarnings";
    static constexpr const char* PlacementEndOfLevelPostRoll = "endOfLevelPostRoll";

    using Callback = std::function<void(bool completed)>;

    static bool IsReady(const std::string& placement);
    // Whether the interstitial pacing lets an ad run at `placement` now.
    static bool Pace(const std::string& placement);
    // `callback` (may be empty) gets true only for an ad watched to its end.
    static void Show(const std::string& placement, bool skippable, Callback callback);

    // The ads service; none (the default) answers "not ready".
    static void SetService(std::shared_ptr<AdsService> service);
    // Forgets the last impression, as a new launch does.
    static void Reset();
};

}  // namespace skarvel
