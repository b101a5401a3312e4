/*
 * Builds the menu's store, social and invite links and hands them to one installed handler, or
 * just logs them when there is none. The handler and the app update flags share a single state
 * object, which lasts until Reset. Store pages depend on which installer the device reports, and
 * configured settings come before the built-in addresses.
 */
#include "game/menus/MenuLinks.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/services/DeviceFacts.h"
#include "game/core/GameManager.h"

namespace skarvel {

namespace {
struct LinkState {
    MenuLinks::Handler handler;
    bool updateDownloaded = false;
    bool updateCompleted = false;
};
// Built on first use, so it is ready whenever the first caller comes.
LinkState& S() {
    static LinkState s;
    return s;
}
}  // namespace

namespace {
// Addresses come from the configuration and from server messages: only web and store pages are
// handed on, never a file or a program.
bool Openable(const std::string& url) {
    for (const char* scheme : {"https://", "http://", "market://", "amzn://"})
        if (url.rfind(scheme, 0) == 0) return true;
    return false;
}
}  // namespace

void MenuLinks::Open(const std::string& url) {
    if (url.empty()) {
        Log::Warning("Open link: no address is configured");
        return;
    }
    if (!Openable(url)) {
        Log::Warning("Open link: not a web or store address, not opened: ", url);
        return;
    }
    if (S().handler) S().handler(url);
    else Log::Info("Open link: ", url);
}

// An empty handler brings back logging only.
void MenuLinks::SetHandler(Handler handler) { S().handler = std::move(handler); }

bool MenuLinks::InstalledFromAmazonAppstore() {
    std::optional<std::string> installer = DeviceFacts::Current().installerPackageName();
    // An unknown installer counts as Google Play in Store and StorePage.
    if (!installer) return false;
    std::string lower = *installer;
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("amazon") != std::string::npos;
}

std::string MenuLinks::Store() { return InstalledFromAmazonAppstore() ? "amazon" : "googlePlay"; }

std::string MenuLinks::StorePage() {
    return InstalledFromAmazonAppstore()
               ? Settings::GetString("link.amazon", "amzn://apps/android?p=com.morvek.skarvel")
               : Settings::GetString("link.googlePlay", "https://play.google.com/store/apps/details?id=com.morvek.skarvel");
}

std::string MenuLinks::SocialPage() { return Settings::GetString("link.social", "https://www.facebook.com/skarvelgame"); }

std::string MenuLinks::InviteLink(const std::optional<std::string>& invite) {
    std::string base = Settings::GetString("link.invite", "https://skarvel.morvek.com/");
    // The empty test must come first, as back() needs a character. With the slash ensured, invite
    // "abc" ends the link in "/i/abc"; a missing or empty invite gives the bare base.
    if (base.empty() || base.back() != '/') base += '/';
    return invite && !invite->empty() ? base + "i/" + *invite : base;
}

void MenuLinks::Invite() {
    const std::string link = InviteLink(GameManager::invite());
    if (S().handler) S().handler(link);
    else Log::Info("Invite: share ", link);
}

bool MenuLinks::updateDownloaded() { return S().updateDownloaded; }
void MenuLinks::SetUpdateDownloaded(bool downloaded) { S().updateDownloaded = downloaded; }
// Ignored until a download has been reported. Both flags then stay set.
void MenuLinks::CompleteUpdate() {
    if (!S().updateDownloaded) return;
    S().updateCompleted = true;
    Log::Info("App update: install requested");
}
bool MenuLinks::updateCompleted() { return S().updateCompleted; }

// Drops the handler along with the flags, so links are only logged until SetHandler is called
// again.
void MenuLinks::Reset() { S() = LinkState{}; }

}  // namespace skarvel
