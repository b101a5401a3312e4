#include "game/hud/HouseAds.h"

#include <cmath>

#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "game/audio/AudioManager.h"
#include "game/hud/MonetizationManager.h"
#include "game/localization/Localization.h"

namespace skarvel {

namespace {
void Show(Object* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}
}  // namespace

void HouseAdPanel::Begin(const std::string& placement, bool rewarded, float seconds, bool fail,
                         std::function<void()> started, std::function<void(AdResult)> finished) {
    placement_ = placement;
    rewarded_ = rewarded;
    remaining_ = std::max(0.0f, seconds);
    started_ = std::move(started);
    finished_ = std::move(finished);
    began_ = true;
    if (fail) {
        // A video that cannot be played never shows.
        closed_ = true;
        result_ = AdResult::Failed;
        Show(adPanel.get(), false);
        return;
    }
    Show(adPanel.get(), true);
    Show(adCloseButton.get(), true);
    // Return and a gamepad's first button reach the close button, not a button under the ad.
    if (EventSystem* events = EventSystem::current()) {
        previousSelection_ = Ref<Object>(events->currentSelectedGameObject());
        events->SetSelectedGameObject(adCloseButton.get());
    }
    if (Text* hint = adHintText.get()) {
        Show(hint->object(), rewarded_);
        if (rewarded_) hint->SetText(Localization::GetText("ad.house.reward"));
    }
    ShowCountdown();
}

void HouseAdPanel::ShowCountdown() {
    const bool running = remaining_ > 0;
    Show(adCountdown.get(), running);
    if (Text* t = adCountdownText.get()) t->SetText(std::to_string(int(std::ceil(remaining_))));
    if (!running && rewarded_)
        if (Text* hint = adHintText.get()) hint->SetText(Localization::GetText("ad.house.rewarded"));
}

void HouseAdPanel::Close() {
    if (!began_ || closed_) return;
    AudioManager::PlayClick();
    closed_ = true;
    result_ = startedSent_ && remaining_ <= 0 ? AdResult::Finished : AdResult::Skipped;
    Show(adPanel.get(), false);
}

void HouseAdPanel::Update() {
    if (!began_ || done_) return;
    if (closed_) {
        // The end is reported a frame after it happened, as a real service does.
        done_ = true;
        auto started = std::move(started_);
        auto finished = std::move(finished_);
        Destroy(object());
        if (EventSystem* events = EventSystem::current();
            events && (!events->currentSelectedGameObject() || events->currentSelectedGameObject() == adCloseButton.get()))
            events->SetSelectedGameObject(previousSelection_.get());
        if (!startedSent_ && result_ != AdResult::Failed && started) started();
        if (finished) finished(result_);
        return;
    }
    if (!startedSent_) {
        startedSent_ = true;
        if (started_) started_();
        return;
    }
    if (Input::GetKeyDown(KeyCode::Escape)) {
        Close();
        return;
    }
    if (remaining_ > 0) {
        remaining_ = std::max(0.0f, remaining_ - Time::unscaledDeltaTime());
        ShowCountdown();
    }
}

HouseAdsService::Options HouseAdsService::FromSettings() {
    Options o;
    const std::string mode = Settings::GetString("ads.mode", "house");
    if (mode == "never") {
        o.mode = Mode::Never;
    } else if (mode == "fail") {
        o.mode = Mode::Fail;
    } else if (mode != "house") {
        Log::Warning("Ads: unknown ads.mode '", mode, "' (house, never or fail); using house");
    }
    o.interstitials = Settings::GetBool("ads.interstitial", false);
    o.seconds = float(std::clamp(Settings::GetInt("ads.seconds", 5), 0, 60));
    return o;
}

void HouseAdsService::Initialize(const std::string& /*gameId*/, bool /*testMode*/) {
    initialized_ = options_.mode != Mode::Never;
}

bool HouseAdsService::IsReady(const std::string& placement) const {
    if (!initialized_) return false;
    if (HouseAdPanel* p = current_.get(); p && !p->done()) return false;  // one ad at a time
    if (placement == MonetizationManager::PlacementEndOfLevelPostRoll) return options_.interstitials;
    return placement == MonetizationManager::PlacementDoubleEarnings ||
           placement == MonetizationManager::PlacementRefuel || placement == MonetizationManager::PlacementFreeGift;
}

void HouseAdsService::Show(const std::string& placement, std::function<void()> started,
                           std::function<void(AdResult)> finished) {
    Object* o = nullptr;
    if (Object* tmpl = Resources::Load<Object>(PanelTemplate)) o = Instantiate(tmpl);
    HouseAdPanel* panel = o ? o->GetComponent<HouseAdPanel>() : nullptr;
    if (!panel) {
        Log::Error("Ads: the house ad panel '", PanelTemplate, "' is missing");
        if (o) Destroy(o);
        // Still reported later, like any other failure to play.
        o = Object::Create("HouseAd");
        panel = o->AddComponent<HouseAdPanel>();
    }
    o->name = "HouseAd";
    DontDestroyOnLoad(o);
    current_ = Ref<HouseAdPanel>(panel);
    const bool rewarded = placement != MonetizationManager::PlacementEndOfLevelPostRoll;
    const bool fail = options_.mode == Mode::Fail || !panel->adPanel;
    panel->Begin(placement, rewarded, options_.seconds, fail, std::move(started), std::move(finished));
}

}  // namespace skarvel
