#pragma once
// What the menu hands to the system outside the game: web and store pages, the invite share and
// an app update waiting to be installed. The addresses are settings ("link.googlePlay",
// "link.amazon", "link.social", "link.invite"). The desktop has no share sheet and no in-app
// updates: links go to the handler a program installs, or to the log.
#include <functional>
#include <optional>
#include <string>

namespace skarvel {

class MenuLinks {
public:
    using Handler = std::function<void(const std::string& url)>;

    // Opens a web or store address (http, https, market, amzn) with the installed handler; logs it
    // without one. Anything else is refused.
    static void Open(const std::string& url);
    static void SetHandler(Handler handler);

    // The installer's package name mentions "amazon".
    static bool InstalledFromAmazonAppstore();
    // "amazon" or "googlePlay": where the app came from, and so where to rate it.
    static std::string Store();
    static std::string StorePage();
    static std::string SocialPage();
    // The invite site's address followed by "i/" and the player's invite code; the bare address
    // for a player without a code.
    static std::string InviteLink(const std::optional<std::string>& invite);
    // The invite share: the link goes to the handler (the desktop copies or logs it).
    static void Invite();

    // An in-app update has been downloaded and waits to be installed.
    static bool updateDownloaded();
    static void SetUpdateDownloaded(bool downloaded);
    static void CompleteUpdate();
    static bool updateCompleted();

    // Back to no handler and no update (tests, restarts).
    static void Reset();
};

}  // namespace skarvel
