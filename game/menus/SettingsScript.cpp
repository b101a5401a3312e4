#include "game/menus/SettingsScript.h"

#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Preferences.h"
#include "engine/services/GamesSignInService.h"
#include "game/core/AndroidHelper.h"
#include "game/core/PrefsHelper.h"
#include "game/core/PrefsKeys.h"
#include "game/localization/Localization.h"
#include "game/localization/TextTargets.h"
#include "game/menus/PanelOrder.h"
#include "game/menus/LanguagesPanel.h"
#include "game/menus/ModalPanel.h"
#include "game/menus/OutgoingLinks.h"
#include "game/menus/ResetProgressPanel.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {
bool On(const char* key, bool def) { return PrefsHelper::GetBool(key, def); }

void Show(Object* o, bool shown) {
    if (o) o->SetActive(shown);
}

// The toggles mirror the stored values without reporting a change (no click, nothing stored).
void Mirror(Toggle* t, bool on) {
    if (t) t->SetIsOnWithoutNotify(on);
}

void Enable(Graphic* g, bool on) {
    if (g) g->SetEnabled(on);
}
}  // namespace

void SettingsScript::Awake() {
    LocalizedBehaviour::Awake();
    if (AudioSettingsScript* audio = audioSettings.get()) {
        Ref<Toggle> music = musicToggle, sfx = sfxToggle;
        audio->setMusicChecked = [music](bool checked) { Mirror(music.get(), checked); };
        audio->setSfxChecked = [sfx](bool checked) { Mirror(sfx.get(), checked); };
    }
    Ref<SettingsScript> self(this);
    subscription_ = GameManager::OnStateChanged([self] {
        if (SettingsScript* s = self.get()) s->CheckAccounts();
    });
    subscribed_ = true;
}

void SettingsScript::OnDestroy() {
    if (subscribed_) GameManager::RemoveOnStateChanged(subscription_);
    subscribed_ = false;
    LocalizedBehaviour::OnDestroy();
}

void SettingsScript::Start() { WriteTexts(); }

void SettingsScript::OnEnable() {
    Mirror(ghostToggle.get(), On(PrefsKeys::GhostEnabled, true));
    Mirror(saveBatteryToggle.get(), GameManager::SaveBattery());
    const bool tilt = On(PrefsKeys::InvertedTilt, false);
    Mirror(tiltToggle.get(), tilt);
    Enable(tiltBackground.get(), !tilt);
    const bool accelerate = On(PrefsKeys::InvertedAcceleration, false);
    Mirror(accelerateToggle.get(), accelerate);
    Enable(accelerateBackground.get(), !accelerate);
    WriteTexts();
}

void SettingsScript::OnLanguageChanged(LanguageManager*) { WriteTexts(); }

void SettingsScript::WriteTexts() {
    if (Component* t = versionText.get()) TextTargets::Write(t, Localization::GetText("version") + ": " + Application::version());
    if (Component* t = playerIdText.get())
        TextTargets::Write(t, Localization::GetText("playerId") + ": " + std::to_string(GameManager::playerId()));
}

bool SettingsScript::OnKeyDown() {
    if (!object()->activeInHierarchy() || !Input::GetKeyDown(KeyCode::Escape)) return false;
    Close();
    return true;
}

void SettingsScript::OnGhostToogleValueChanged(bool value) {
    PrefsHelper::SetBool(PrefsKeys::GhostEnabled, value);
    Preferences::Save();
    AudioManager::PlayClick();
}

void SettingsScript::OnSaveBatteryToggleValueChanged(bool value) {
    GameManager::SetSaveBattery(value);
    AudioManager::PlayClick();
}

void SettingsScript::OnTiltToogleValueChanged(bool value) {
    PrefsHelper::SetBool(PrefsKeys::InvertedTilt, value);
    Enable(tiltBackground.get(), !value);
    Preferences::Save();
    AudioManager::PlayClick();
}

void SettingsScript::OnAccelerateToogleValueChanged(bool value) {
    PrefsHelper::SetBool(PrefsKeys::InvertedAcceleration, value);
    Enable(accelerateBackground.get(), !value);
    Preferences::Save();
    AudioManager::PlayClick();
}

void SettingsScript::SelectedTab(const std::string& tab) {
    AudioManager::PlayClick();
    std::vector<Transform*> todo{&transform()};
    while (!todo.empty()) {
        Transform* t = todo.back();
        todo.pop_back();
        if (t != &transform() && t->object()->name == tab) {
            t->SetAsLastSibling();
            return;
        }
        for (Transform* c : t->children()) todo.push_back(c);
    }
}

void SettingsScript::OnFacebookLogIn() {
    AudioManager::PlayClick();
    if (ServerManager* s = ServerManager::instance()) s->FacebookLogIn();
}

void SettingsScript::OnNativeLogIn() {
    AudioManager::PlayClick();
    GameManager::Authenticate(false);
}

void SettingsScript::OpenSupport() {
    AudioManager::PlayClick();
    OutgoingLinks::Open(OutgoingLinks::SupportMailLink());
}

void SettingsScript::OpenPrivacy() {
    AudioManager::PlayClick();
    OutgoingLinks::Open(OutgoingLinks::PrivacyLink());
}

void SettingsScript::OpenStore() {
    AudioManager::PlayClick();
    if (OutgoingLinks::Open(OutgoingLinks::StorePage()).opened) ServerManager::LogEvent("rate.openedStore");
}

void SettingsScript::ResetProgress() {
    AudioManager::PlayClick();
    ModalPanel* panel = ModalPanel::instance();
    if (!panel) return;
    ModalPanel::Options o;
    o.title = Localization::GetText("reset.question");
    o.message = Localization::GetText("reset.details");
    o.messageAligment = TextAnchor::UpperCenter;
    Ref<ResetProgressPanel> reset = resetProgressPanel;
    o.yesAction = [reset](ModalPanel* p) {
        p->Dismiss();
        if (ResetProgressPanel* r = reset.get()) r->Show();
    };
    o.noAction = [](ModalPanel* p) { p->Dismiss(); };
    panel->Show(o);
}

void SettingsScript::CheckAccounts() {
    Show(facebookAccount.get(), true);
    const bool social = ServerManager::IsLoggedIn();
    if (Button* b = facebookButton.get()) b->interactable = !social;
    Show(facebookCheck.get(), social);

    if (Component* t = nativeText.get()) TextTargets::Write(t, "Play Games");
    if (!AndroidHelper::isGooglePlayServicesAvailable()) {
        Show(nativeAccount.get(), false);
        return;
    }
    Show(nativeAccount.get(), true);
    // The sign-in service names no user here: a signed-in user counts as linked when the server
    // has a games account on the profile.
    ServerManager* server = ServerManager::instance();
    const bool linked = GamesSignInService::Current().IsSignedIn() && server && server->_accounts.count("google") > 0;
    if (Button* b = nativeButton.get()) b->interactable = !linked;
    Show(nativeCheck.get(), linked);
}

void SettingsScript::ShowLanguages() {
    Object* o = languagesPanel.get();
    LanguagesPanel* panel = o ? o->GetComponent<LanguagesPanel>() : nullptr;
    if (panel) panel->Open();
}

void SettingsScript::Open() {
    AudioManager::PlayClick();
    PanelOrder::BringToFront(transform());
    object()->SetActive(true);
}

void SettingsScript::Close() {
    AudioManager::PlayClick();
    object()->SetActive(false);
}

}  // namespace skarvel
