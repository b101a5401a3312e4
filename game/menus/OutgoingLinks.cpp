/*
 * Builds the outgoing addresses from layered settings and opens them. The address getters share
 * Pick, and the two link builders add encoded values to their results. Open tries the system's
 * link opener first and turns a failure into a dialog, returning the opener's result unchanged in
 * every case.
 */
#include "game/menus/OutgoingLinks.h"

#include <cctype>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/services/DeviceFacts.h"
#include "game/core/GameManager.h"
#include "game/hud/NativeShare.h"
#include "game/localization/Localization.h"
#include "game/menus/ModalPanel.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {
// An empty string counts as unset at both levels, so a blank configuration entry falls through to
// the setting and then to the fallback.
std::string Pick(const std::optional<std::string>& configured, const char* setting, const std::string& fallback) {
    if (configured && !configured->empty()) return *configured;
    std::string s = Settings::GetString(setting, "");
    return s.empty() ? fallback : s;
}
}  // namespace

std::string OutgoingLinks::SupportAddress() {
    return Pick(ServerManager::RemoteConfiguration().supportMail, "links.supportMail", DefaultSupportMail);
}

std::string OutgoingLinks::PrivacySite() {
    std::string site = Pick(ServerManager::RemoteConfiguration().privacySite, "links.privacy", NativeShare::InviteSiteAddress());
    // PrivacyLink appends a page name directly, so the slash must be there; an empty address is
    // left empty.
    if (!site.empty() && site.back() != '/') site += '/';
    return site;
}

std::string OutgoingLinks::StorePage() {
    return Pick(ServerManager::RemoteConfiguration().storePage, "links.store", NativeShare::InviteSiteAddress());
}

std::string OutgoingLinks::Encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: bytes above 127 would otherwise be negative, which isalnum and
    // the table index cannot take. Each byte is encoded separately, so "&" (0x26) becomes "%26"
    // and a two-byte UTF-8 letter becomes two groups.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string OutgoingLinks::SupportMailLink() {
    DeviceFacts& device = DeviceFacts::Current();
    // The labels and line breaks in the literals are already encoded; only the inserted values
    // pass through Encode.
    return "mailto:" + SupportAddress() + "?subject=" + Encode(ProductName) + "&body=" +
           "%0D%0APlayer%20ID:%20" + std::to_string(GameManager::playerId()) +
           "%0D%0AVersion:%20" + Encode(Application::version()) +
           "%0D%0ADevice:%20" + Encode(device.deviceModel()) +
           "%0D%0ASystem:%20" + Encode(device.operatingSystem());
}

std::string OutgoingLinks::PrivacyLink() { return PrivacySite() + "privacy.html?lang=" + Encode(Localization::language()); }

std::string OutgoingLinks::Displayed(const std::string& address) {
    // Drops the 7 characters of the scheme and anything from "?" on: in "mailto:a@b?subject=x" the
    // mark is at 10, so 10 - 7 = 3 characters remain, "a@b".
    if (address.size() > 7 && (address.rfind("mailto:", 0) == 0 || address.rfind("MAILTO:", 0) == 0))
        return address.substr(7, address.find('?') == std::string::npos ? std::string::npos : address.find('?') - 7);
    return address;
}

LinkOpenResult OutgoingLinks::Open(const std::string& address) {
    LinkOpenResult r = LinkOpener::Current().Open(address);
    if (r.opened) return r;
    // A refused address is not displayed to the player, unlike one that merely could not be
    // opened.
    if (r.refused) {
        Log::Warning("Links: refused to open '", address, "': ", r.error);
        ModalPanel::ShowFailed({});
        return r;
    }
    Log::Info("Links: ", r.error, "; showing the address instead");
    if (ModalPanel* panel = ModalPanel::instance()) {
        ModalPanel::Options o;
        o.title = Localization::GetText("link.open");
        o.message = Displayed(address);
        o.messageAligment = TextAnchor::UpperCenter;
        o.yesAction = [](ModalPanel* p) { p->Dismiss(); };
        panel->Show(o);
    }
    return r;
}

}  // namespace skarvel
