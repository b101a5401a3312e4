#pragma once
// The settings panel of the main menu: the player's options (ghost, battery saver, inverted tilt,
// swapped pedals, music and sounds), the linked accounts, the version and player id, the language
// picker, the support, privacy and store links, and the way into the progress reset.
//
// Content: on the panel's root object (id "settingsPanel"), which is inactive while the panel is
// closed. The toggles' change events call the On…ValueChanged methods; the two audio toggles
// call AudioSettingsScript's ToggleMusic / ToggleSfx (checked means "off") and are bound to it here.
#include <string>

#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Toggle.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManager.h"
#include "game/localization/LocalizedBehaviour.h"
#include "game/menus/KeyListener.h"

namespace skarvel {

class ResetProgressPanel;

class SettingsScript : public LocalizedBehaviour, public IKeyListener {
public:
    Ref<Toggle> ghostToggle;
    Ref<Toggle> saveBatteryToggle;
    Ref<Toggle> tiltToggle;
    Ref<Graphic> tiltBackground;
    Ref<Toggle> accelerateToggle;
    Ref<Graphic> accelerateBackground;
    Ref<Object> facebookAccount;
    Ref<Button> facebookButton;
    Ref<Object> facebookCheck;
    Ref<Object> nativeAccount;
    Ref<Component> nativeText;
    Ref<Button> nativeButton;
    Ref<Object> nativeCheck;
    Ref<Component> playerIdText;
    Ref<Component> versionText;
    Ref<ResetProgressPanel> resetProgressPanel;
    // The sound switches of the same panel (their own script keeps them).
    Ref<AudioSettingsScript> audioSettings;
    Ref<Toggle> musicToggle;
    Ref<Toggle> sfxToggle;
    // The language picker opened from here (a LanguagesPanel).
    Ref<Object> languagesPanel;

    template <class V> void Fields(V& v) {
        v("ghostToggle", ghostToggle);
        v("saveBatteryToggle", saveBatteryToggle);
        v("tiltToggle", tiltToggle);
        v("tiltBackground", tiltBackground);
        v("accelerateToggle", accelerateToggle);
        v("accelerateBackground", accelerateBackground);
        v("facebookAccount", facebookAccount);
        v("facebookButton", facebookButton);
        v("facebookCheck", facebookCheck);
        v("nativeAccount", nativeAccount);
        v("nativeText", nativeText);
        v("nativeButton", nativeButton);
        v("nativeCheck", nativeCheck);
        v("playerIdText", playerIdText);
        v("versionText", versionText);
        v("resetProgressPanel", resetProgressPanel);
        v("audioSettings", audioSettings);
        v("musicToggle", musicToggle);
        v("sfxToggle", sfxToggle);
        v("languagesPanel", languagesPanel);
    }

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void OnLanguageChanged(LanguageManager* manager) override;
    // Escape closes the panel.
    bool OnKeyDown() override;

    void OnGhostToogleValueChanged(bool value);
    void OnSaveBatteryToggleValueChanged(bool value);
    void OnTiltToogleValueChanged(bool value);
    void OnAccelerateToogleValueChanged(bool value);
    // Brings the named child tab in front of its siblings.
    void SelectedTab(const std::string& tab);
    void OnFacebookLogIn();
    void OnNativeLogIn();
    void OpenSupport();
    void OpenPrivacy();
    // Rating the game: its store page.
    void OpenStore();
    void ResetProgress();
    void CheckAccounts();
    void ShowLanguages();

    // Opening and closing the panel itself (click sound; the panel comes in front of its siblings).
    void Open();
    void Close();

private:
    void WriteTexts();
    GameManager::StateChangedId subscription_ = 0;
    bool subscribed_ = false;
};

}  // namespace skarvel
