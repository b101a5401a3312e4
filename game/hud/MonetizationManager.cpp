#include "game/hud/MonetizationManager.h"

#include <limits>

#include "engine/core/Time.h"
#include "game/audio/AudioManager.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {
struct State {
    std::shared_ptr<AdsService> service;
    // The lowest float, so the first paced check after a launch passes.
    double lastImpression = std::numeric_limits<float>::lowest();
};
State& S() {
    static State s;
    return s;
}
}  // namespace

bool MonetizationManager::IsReady(const std::string& placement) {
    return S().service && S().service->IsReady(placement);
}

bool MonetizationManager::Pace(const std::string& placement) {
    if (placement != PlacementEndOfLevelPostRoll) return false;
    const int32_t interval = ServerManager::RemoteConfiguration().postRollInterval;
    if (interval < 0) return false;
    return Time::unscaledTimeAsDouble() - S().lastImpression >= double(interval);
}

void MonetizationManager::Show(const std::string& placement, bool /*skippable*/, Callback callback) {
    std::shared_ptr<AdsService> service = S().service;
    if (!service || !service->IsReady(placement)) {
        if (callback) callback(false);
        return;
    }
    ServerManager::LogEvent("ad.show", 0, ServerManager::Json{{"placement", placement}});
    AudioManager::SetMute(true);
    S().lastImpression = Time::unscaledTimeAsDouble();
    service->Show(placement, [callback = std::move(callback)](bool completed) {
        AudioManager::SetMute(false);
        if (callback) callback(completed);
    });
}

void MonetizationManager::SetService(std::shared_ptr<AdsService> service) { S().service = std::move(service); }

void MonetizationManager::Reset() {
    S().service.reset();
    S().lastImpression = std::numeric_limits<float>::lowest();
}

}  // namespace skarvel
