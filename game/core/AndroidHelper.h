#pragma once
// The few device facts the game asks the Android system for. On the desktop: not a TV
// (unless the setting "tv" says so, to try the TV behaviour), no Play services (so the games
// sign-in service decides: it is not available on the desktop), and the link the game was
// opened with from the setting "launchUrl" or from SetLastUrl.
#include <optional>
#include <string>

namespace skarvel {

class AndroidHelper {
public:
    // Asked once; the answer is kept for the whole run.
    static bool isAndroidTV();
    static bool isGooglePlayServicesAvailable();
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
