/*
 * Answers the game's questions about the device from settings and the current engine services. The
 * TV answer and the link passed to SetLastUrl live in one shared HelperState until Reset; the
 * other answers are fetched anew on each call.
 */
#include "game/core/AndroidHelper.h"

#include "engine/platform/Application.h"
#include "engine/core/Log.h"
#include "engine/services/DeviceFacts.h"
#include "engine/services/GamesSignInService.h"

namespace skarvel {

namespace {
struct HelperState {
    bool _isAndroidTV = false;
    bool once_isAndroidTV = false;
    bool urlSet = false;
    std::optional<std::string> url;
};
HelperState& S() {
    static HelperState s;
    return s;
}
}  // namespace

bool AndroidHelper::isAndroidTV() {
    auto& s = S();
    if (!s.once_isAndroidTV) {
        // "platform.tv" wins when both settings exist: false there with "tv" true gives false.
        s._isAndroidTV = Settings::GetBool("platform.tv", Settings::GetBool("tv", false));
        s.once_isAndroidTV = true;
    }
    return s._isAndroidTV;
}

bool AndroidHelper::isGooglePlayServicesAvailable() { return GamesSignInService::Current().IsAvailable(); }

std::optional<std::string> AndroidHelper::installerPackageName() {
    return DeviceFacts::Current().installerPackageName();
}

bool AndroidHelper::installedFromAmazonAppstore() {
    auto installer = installerPackageName();
    // The search is case-sensitive, and an unknown installer counts as no.
    return installer && installer->find("amazon") != std::string::npos;
}

std::optional<std::string> AndroidHelper::installTrackingId() { return DeviceFacts::Current().installTrackingId(); }

void AndroidHelper::getFCMToken(const std::string& name, const std::string& method, PushTokenService::Deliver deliver) {
    // An empty callback becomes one that does nothing, so the service always gets something it can
    // call.
    PushTokenService::Current().RequestToken(name, method, deliver ? std::move(deliver) : [](const std::string&) {});
}

// The desktop's package manager updates the game; "platform.updateDownloaded" tries the prompt.
bool AndroidHelper::updateDownloaded() { return Settings::GetBool("platform.updateDownloaded", false); }

void AndroidHelper::completeUpdate() { Log::Info("AndroidHelper: no in-app update to install here"); }

std::optional<std::string> AndroidHelper::lastUrl() {
    auto& s = S();
    // urlSet separates "never set" from "set to none": after SetLastUrl(std::nullopt) this returns
    // none even if "launchUrl" holds a link.
    if (s.urlSet) return s.url;
    std::string url = Settings::GetString("launchUrl", "");
    if (url.empty()) return std::nullopt;
    return url;
}

void AndroidHelper::SetLastUrl(std::optional<std::string> url) {
    S().urlSet = true;
    S().url = std::move(url);
}

// The next isAndroidTV call reads the settings again, and lastUrl falls back to "launchUrl".
void AndroidHelper::Reset() { S() = HelperState{}; }

}  // namespace skarvel
