#pragma once
// Push notification registration: the push token arrives from the platform, is kept in the
// preferences store, and is registered with the game server whenever it is new or changed.
#include <string>

#include "engine/core/Component.h"

namespace skarvel {

class BaseNotificationManagerImpl : public Component {
public:
    static constexpr const char* NotificationsServiceKey = "NotificationsService";
    static constexpr const char* NotificationsTokenKey = "NotificationsToken";

    virtual void Initialize() {}
    virtual bool HasPrompted() const { return true; }
    virtual void Prompt() {}

    // The stored values; empty when none.
    static std::string StoredService();
    static std::string StoredToken();

    // Stores the pair and registers it with the server when the service or the token changed.
    void Save(const std::string& service, const std::string& token);
};

// The Android manager: the bridge fetches the token and hands it to OnTokenReceived.
class NotificationManagerImpl : public BaseNotificationManagerImpl {
public:
    static constexpr const char* Service = "fcm";

    void Initialize() override;
    void OnTokenReceived(const std::string& token);
};

class NotificationManager {
public:
    static BaseNotificationManagerImpl* instance();
    static void Initialize() { instance()->Initialize(); }
    static bool HasPrompted() { return instance()->HasPrompted(); }
    static void Prompt() { instance()->Prompt(); }
    static std::string Service() { return instance()->StoredService(); }
    static std::string Token() { return instance()->StoredToken(); }
};

}  // namespace skarvel
