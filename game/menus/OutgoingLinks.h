#pragma once
// The addresses the menus send the player to (support mail, privacy page, store page) and the one
// way of opening them: the desktop's handler, or, when there is none, a dialog that shows the
// address so the player can type it in. Each address comes from the server's configuration,
// else from a setting, else from a default.
#include <string>

#include "engine/services/LinkOpener.h"

namespace skarvel {

class OutgoingLinks {
public:
    static constexpr const char* DefaultSupportMail = "support@skarvel.example";
    static constexpr const char* ProductName = "Skarvel";

    // "supportMail" of the configuration, else the setting "links.supportMail", else the default.
    static std::string SupportAddress();
    // "privacySite" of the configuration, else the setting "links.privacy", else the game's site
    // (the one invites point to); always ending in "/".
    static std::string PrivacySite();
    // "storePage" of the configuration, else the setting "links.store", else the game's site.
    static std::string StorePage();

    // mailto: with the product as subject and the player id, version, device model and system in
    // the body, every value percent-encoded so the link stays one unbroken address.
    static std::string SupportMailLink();
    // The privacy page in the current language.
    static std::string PrivacyLink();

    // Everything but letters, digits and "-._~" as %XX (a space is %20).
    static std::string Encode(const std::string& text);
    // What the no-handler dialog shows: a mail link's recipient, or the whole web address.
    static std::string Displayed(const std::string& address);

    // Opens `address`; without a handler a dialog shows it; an address that is not web or mail
    // is refused, logged and answered with the failure dialog.
    static LinkOpenResult Open(const std::string& address);
};

}  // namespace skarvel
