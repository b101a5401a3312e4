#include "game/hud/MonetizationManager.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "game/audio/AudioManager.h"
#include "game/core/ManagerWrapper.h"
#include "game/hud/HouseAds.h"
#include "game/server/ServerManager.h"

namespace skarvel {

using Wrapper = ManagerWrapper<MonetizationManagerImpl>;

MonetizationManagerImpl* MonetizationManager::instance() { return Wrapper::instance(); }
bool MonetizationManager::HasInstance() { return Wrapper::HasInstance(); }
void MonetizationManager::Reset() { Wrapper::SetTemplate(nullptr); }

void MonetizationManagerImpl::Initialize() {
    if (initialized_) return;
    initialized_ = true;
    if (!service_) service_ = std::make_shared<HouseAdsService>();
    gameId = Settings::GetString("ads.gameId", gameId);
    if (service_->IsSupported()) service_->Initialize(gameId, false);
    else Log::Info("Ads: not available here");
}

bool MonetizationManagerImpl::IsReady(const std::string& placement) const {
    return service_ && service_->IsReady(placement);
}

bool MonetizationManagerImpl::Pace(const std::string& placement) const {
    if (placement != MonetizationManager::PlacementEndOfLevelPostRoll) return false;
    const int32_t interval = ServerManager::RemoteConfiguration().postRollInterval;
    if (interval < 0) return false;
    return Time::unscaledTimeAsDouble() - double(lastImpression) >= double(interval);
}

void MonetizationManagerImpl::Show(const std::string& placement, bool /*skippable: no effect on videos*/,
                                   Callback callback) {
    // One ad at a time; a second tap while one plays gets no ad.
    if (showing_ || !service_ || !service_->IsReady(placement)) {
        if (callback) callback(false);
        return;
    }
    showing_ = true;
    Ref<MonetizationManagerImpl> self(this);
    service_->Show(
        placement,
        [self, placement] {
            ServerManager::LogEvent("ad.show", 0, ServerManager::Json{{"placement", placement}});
            AudioManager::SetMute(true);
            // Any ad that starts, rewarded or not, delays the next interstitial.
            if (MonetizationManagerImpl* m = self.get()) m->lastImpression = Time::unscaledTime();
        },
        [self, callback = std::move(callback)](AdResult result) {
            AudioManager::SetMute(false);
            if (MonetizationManagerImpl* m = self.get()) m->showing_ = false;
            if (callback) callback(result == AdResult::Finished);
        });
}

}  // namespace skarvel
