#pragma once
// The platform's share sheet as the game calls it: the ride picture from the end-of-ride panel and
// the invite link from the menus. The sheet itself is the current ShareSheet service (on the
// desktop: pictures are copied into the pictures folder, links go to the clipboard).
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/services/ShareSheet.h"
#include "engine/ui/Text.h"

namespace skarvel {

class NativeShare : public Component {
public:
    template <class V> void Fields(V&) {}

    // Hands the file at imagePath and a text to the share sheet; the text is `url` when it is not
    // empty, otherwise `shareText`.
    static ShareResult Share(const std::optional<std::string>& title, const std::optional<std::string>& subject,
                             const std::optional<std::string>& shareText, const std::optional<std::string>& imagePath,
                             const std::optional<std::string>& url);
    // Shares the player's invite link with the localized "friends.invite" as title.
    static ShareResult Invite();
    // The invite site's address (ending in "/") followed by "i/" and the player's invite code, or
    // the bare address for a player without a code.
    static std::string InviteLink();
    // The "links.invite" setting, else the game server's own address (its endpoint's scheme, host
    // and port), with a final "/".
    static std::string InviteSiteAddress();
    // The object "NativeShare" the invite share keeps across scene loads (made on first use).
    static NativeShare* instance();
    // What an invite share tells the player: the link, and whether it is on the clipboard.
    static std::string InviteMessage(const ShareResult& result, const std::string& link);
};

// A button action: the invite share; the outcome goes to `messageText` when there is one.
class InviteButton : public Component {
public:
    Ref<Text> messageText;
    template <class V> void Fields(V& v) { v("messageText", messageText); }
    void Invite();
};

}  // namespace skarvel
