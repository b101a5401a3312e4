#include "game/server/NotificationManager.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/platform/Preferences.h"
#include "engine/services/PushTokenService.h"
#include "game/core/ManagerWrapper.h"
#include "game/server/ServerManager.h"

namespace skarvel {

BaseNotificationManagerImpl* NotificationManager::instance() {
    return ManagerWrapper<BaseNotificationManagerImpl, NotificationManagerImpl>::instance();
}

std::string BaseNotificationManagerImpl::StoredService() { return Preferences::GetString(NotificationsServiceKey, ""); }
std::string BaseNotificationManagerImpl::StoredToken() { return Preferences::GetString(NotificationsTokenKey, ""); }

void BaseNotificationManagerImpl::Save(const std::string& service, const std::string& token) {
    bool changed = service != StoredService() || token != StoredToken();
    Preferences::SetString(NotificationsServiceKey, service);
    Preferences::SetString(NotificationsTokenKey, token);
    Preferences::Save();
    if (changed) ServerManager::RegisterDevice(service, token);
}

void NotificationManagerImpl::Initialize() {
    Ref<NotificationManagerImpl> self(this);
    PushTokenService::Current().RequestToken(object()->name, "OnTokenReceived", [self](const std::string& token) {
        if (auto* m = self.get()) m->OnTokenReceived(token);
    });
}

void NotificationManagerImpl::OnTokenReceived(const std::string& token) {
    // The token lets a sender reach this device: the log shows only enough to tell tokens apart.
    Log::Info("Token: ", token.size() > 8 ? token.substr(0, 8) + "... (" + std::to_string(token.size()) + " characters)" : token);
    Save(Service, token);
}

}  // namespace skarvel
