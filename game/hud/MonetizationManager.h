#pragma once
// Full-screen ads at four named placements: three rewarded offers and the post-roll
// interstitial, which the remote configuration paces. Every screen goes through the static
// facade MonetizationManager; it forwards to one long-lived MonetizationManagerImpl.
//
// The ads service behind it is chosen when the manager is initialised: the one a test or a
// platform set with SetService, else the desktop's house ads (HouseAds.h) as the settings say.
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/services/AdsService.h"

namespace skarvel {

class MonetizationManagerImpl : public Component {
public:
    using Callback = std::function<void(bool completed)>;

    // The application's identifier at the ads service (the setting "ads.gameId" overrides it).
    std::string gameId = "skarvel";
    // Unscaled seconds since start-up at which the last ad started; the lowest float at first,
    // so that the first paced check after a launch passes.
    float lastImpression = std::numeric_limits<float>::lowest();

    template <class V> void Fields(V& v) { v("gameId", gameId); }

    // Prepares the ads service once; ads cannot be ready before.
    void Initialize();
    bool IsReady(const std::string& placement) const;
    bool Pace(const std::string& placement) const;
    void Show(const std::string& placement, bool skippable, Callback callback);
    // An ad is on screen (between its start and the service's report of its end).
    bool isShowing() const { return showing_; }
    bool initialized() const { return initialized_; }

    AdsService* service() const { return service_.get(); }
    void SetService(std::shared_ptr<AdsService> service) { service_ = std::move(service); }

private:
    std::shared_ptr<AdsService> service_;
    bool initialized_ = false;
    bool showing_ = false;
};

class MonetizationManager {
public:
    static constexpr const char* PlacementFreeGift = "freeGift";
    static constexpr const char* PlacementRefuel = "refuel";
    static constexpr const char* PlacementDoubleEarnings = "doubleEarnings";
    static constexpr const char* PlacementEndOfLevelPostRoll = "endOfLevelPostRoll";

    using Callback = MonetizationManagerImpl::Callback;

    static MonetizationManagerImpl* instance();
    static bool HasInstance();

    // Called once at start-up.
    static void Initialize() { instance()->Initialize(); }
    static bool IsReady(const std::string& placement) { return instance()->IsReady(placement); }
    // Whether the interstitial pacing lets an ad run at `placement` now.
    static bool Pace(const std::string& placement) { return instance()->Pace(placement); }
    // `callback` (may be empty) gets true only for an ad watched to its end.
    static void Show(const std::string& placement, bool skippable, Callback callback) {
        instance()->Show(placement, skippable, std::move(callback));
    }
    static bool isShowing() { return HasInstance() && instance()->isShowing(); }

    // Puts an ads service in place of the one Initialize would choose (tests, other platforms).
    static void SetService(std::shared_ptr<AdsService> service) { instance()->SetService(std::move(service)); }
    // Drops the manager, as a new launch does: no service, no last impression.
    static void Reset();
};

}  // namespace skarvel
