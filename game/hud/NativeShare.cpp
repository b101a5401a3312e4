#include "game/hud/NativeShare.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/platform/Application.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManager.h"
#include "game/localization/Localization.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {
Ref<NativeShare>& Instance() {
    static Ref<NativeShare> instance;
    return instance;
}

// "scheme://host[:port]/" of a URL; empty when it has no scheme.
std::string Origin(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const size_t path = url.find_first_of("/?#", scheme + 3);
    return (path == std::string::npos ? url : url.substr(0, path)) + "/";
}

std::string Replace(std::string text, const std::string& value) {
    if (size_t at = text.find("{0}"); at != std::string::npos) return text.replace(at, 3, value);
    return text + " " + value;
}
}  // namespace

ShareResult NativeShare::Share(const std::optional<std::string>& title, const std::optional<std::string>& subject,
                               const std::optional<std::string>& shareText, const std::optional<std::string>& imagePath,
                               const std::optional<std::string>& url) {
    ShareRequest request;
    request.title = title;
    request.subject = subject;
    request.text = url && !url->empty() ? url : shareText;
    request.imagePath = imagePath;
    return ShareSheet::Current().Share(request);
}

std::string NativeShare::InviteSiteAddress() {
    std::string base = Settings::GetString("links.invite", "");
    if (base.empty()) base = Origin(ServerManager::endpoint());
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

std::string NativeShare::InviteLink() {
    const std::string base = InviteSiteAddress();
    auto code = GameManager::invite();
    return code && !code->empty() ? base + "i/" + *code : base;
}

NativeShare* NativeShare::instance() {
    if (NativeShare* s = Instance().get()) return s;
    Object* o = Object::Create("NativeShare");
    DontDestroyOnLoad(o);
    NativeShare* s = o->AddComponent<NativeShare>();
    Instance() = Ref<NativeShare>(s);
    return s;
}

ShareResult NativeShare::Invite() {
    instance();
    const std::string link = InviteLink();
    if (link.empty()) {
        Log::Warning("NativeShare: no invite site address (setting links.invite)");
        ShareResult none;
        none.error = "no invite site address";
        return none;
    }
    return Share(Localization::GetText("friends.invite"), std::nullopt, std::nullopt, std::nullopt, link);
}

std::string NativeShare::InviteMessage(const ShareResult& result, const std::string& link) {
    if (!result.shared) return Localization::GetText("share.failed");
    return Replace(Localization::GetText(result.copied ? "share.inviteCopied" : "share.inviteLink"), link);
}

void InviteButton::Invite() {
    AudioManager::PlayClick();
    ShareResult result = NativeShare::Invite();
    if (Text* t = messageText.get()) {
        t->SetText(NativeShare::InviteMessage(result, NativeShare::InviteLink()));
        if (!t->object()->activeSelf()) t->object()->SetActive(true);
    }
}

}  // namespace skarvel
