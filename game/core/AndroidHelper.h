#pragma once
// The few device facts the game asks the Android system for. On the desktop: not a TV
// (unless the setting "platform.tv", or its older name "tv", says so, to try the TV behaviour), no
// Play services (so the games sign-in service decides: it is not available on the desktop), the
// installer and install referrer the device facts report (none on the desktop), no push token,
// no in-app updates, and the link the game was opened with from the setting "launchUrl" or from
// SetLastUrl. An Android build supplies the same calls from its Java bridge.
#include <optional>
#include <string>

#include "engine/services/PushTokenService.h"

namespace skarvel {

class AndroidHelper {
public:
    // Asked once; the answer is kept for the whole run.
    static bool isAndroidTV();
    static bool isGooglePlayServicesAvailable();
    // The store package that installed the game; none when unknown (always on the desktop).
    static std::optional<std::string> installerPackageName();
    // The installer's package name contains "amazon".
    static bool installedFromAmazonAppstore();
    // The install referrer's tracking id, or none.
    static std::optional<std::string> installTrackingId();
    // Asks for the push token, delivered later to the object `name`'s `method` (`deliver` stands
    // for that call). Nothing arrives on the desktop.
    static void getFCMToken(const std::string& name, const std::string& method, PushTokenService::Deliver deliver = {});
    // An in-app update waits to be installed (never on the desktop, where the package manager
    // updates, unless the setting "platform.updateDownloaded" says so to try the prompt).
    static bool updateDownloaded();
    static void completeUpdate();
    static std::optional<std::string> lastUrl();
    // The link a new launch or a resume brought (the desktop program passes it on).
    static void SetLastUrl(std::optional<std::string> url);
    // Forgets the kept answers (a restart, for tests).
    static void Reset();
};

class AppHelper {
public:
    static std::optional<std::string> LastUrl() { return AndroidHelper::lastUrl(); }
};

}  // namespace skarvel
