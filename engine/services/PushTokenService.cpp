/*
 * Holds the current push token service, made as the desktop one on first use and again whenever
 * SetCurrent is given null.
 */
#include "engine/services/PushTokenService.h"

namespace skarvel {

namespace {
std::unique_ptr<PushTokenService>& Service() {
    static std::unique_ptr<PushTokenService> s = std::make_unique<DesktopPushTokenService>();
    return s;
}
}  // namespace

PushTokenService& PushTokenService::Current() { return *Service(); }

void PushTokenService::SetCurrent(std::unique_ptr<PushTokenService> service) {
    Service() = service ? std::move(service) : std::make_unique<DesktopPushTokenService>();
}

}  // namespace skarvel
