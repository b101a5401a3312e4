#include "game/menus/ResetProgressPanel.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/platform/Preferences.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManager.h"
#include "game/core/PrefsKeys.h"
#include "game/flow/SceneLoader.h"
#include "game/menus/PanelOrder.h"
#include "game/menus/ModalPanel.h"
#include "game/menus/PurchaseKit.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {
const Color kHeldTint{0.7f, 0.7f, 0.7f, 1};
const Color kRestTint{1, 1, 1, 1};
}  // namespace

bool ResetProgressPanel::leftHeld() const {
    return left || Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::JoystickButton4);
}

bool ResetProgressPanel::rightHeld() const {
    return right || Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::JoystickButton5);
}

void ResetProgressPanel::Show() {
    PanelOrder::BringToFront(transform());
    object()->SetActive(true);
}

void ResetProgressPanel::Close() {
    AudioManager::PlayClick();
    object()->SetActive(false);
}

bool ResetProgressPanel::OnKeyDown() {
    if (!object()->activeInHierarchy() || !Input::GetKeyDown(KeyCode::Escape)) return false;
    Close();
    return true;
}

void ResetProgressPanel::Update() {
    const bool l = leftHeld(), r = rightHeld();
    if (Graphic* g = leftImage.get()) g->SetColor(l ? kHeldTint : kRestTint);
    if (Graphic* g = rightImage.get()) g->SetColor(r ? kHeldTint : kRestTint);
    if (!(l && r)) {
        time = 0;
        ShowProgress();
        return;
    }
    time += Time::unscaledDeltaTime();
    ShowProgress();
    if (time > holdSeconds) StartReset();
}

void ResetProgressPanel::OnDisable() {
    // Buttons let go while the panel was away do not count as held when it comes back.
    left = right = false;
    time = 0;
    ShowProgress();
}

void ResetProgressPanel::ShowProgress() {
    RectTransform* bar = progressBar.get();
    if (!bar) return;
    Vector2 max = bar->anchorMax();
    max.x = std::clamp(time / holdSeconds, 0.0f, 1.0f);
    bar->SetAnchors(bar->anchorMin(), max);
}

void ResetProgressPanel::StartReset() {
    AudioManager::PlayClick();
    object()->SetActive(false);
    if (!ServerManager::instance()) {
        // No server client in this run: nobody would answer.
        Log::Warning("Reset: no server client to ask");
        ModalPanel::ShowFailed({});
        return;
    }
    ActivityIndicator::Show();
    ServerManager::ResetProgress([](Guid device) { Finish(device); });
}

void ResetProgressPanel::Finish(const Guid& device) {
    ActivityIndicator::Hide();
    if (device.IsEmpty()) {
        Log::Warning("Reset: the server did not reset the progress; the profile stays");
        ModalPanel::ShowFailed({});
        return;
    }
    GameManager::ResetProgress(device);
    // The server unbinds the old device once the new one is used, so the recovery keys must name
    // the new one for a lost profile file to come back.
    const Guid profile = GameManager::playerUuid();
    if (!profile.IsEmpty()) {
        Preferences::SetString(PrefsKeys::RecoveryProfile, profile.ToString());
        Preferences::SetString(PrefsKeys::RecoveryDevice, device.ToString());
        Preferences::Save();
    }
    if (SceneLoader* curtain = SceneLoader::Find()) curtain->LoadScene(introScene);
    else if (!SceneManager::LoadScene(introScene)) Log::Error("Reset: no scene '", introScene, "' to start over with");
}

}  // namespace skarvel
