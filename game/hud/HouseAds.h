#pragma once
// The desktop's ads service: our own house ads. An ad is a full-screen panel (the template
// "scenes/parts/AdPanel") with the game's art, a line of thanks and a countdown; its close button
// is there from the start, and closing before the countdown has run out counts as skipped.
// Results come back like a real service's: later, on the main thread.
//
// Settings: "ads.mode" "house" (default), "never" (nothing is ever ready: for players who run
// without ads) or "fail" (every ad fails to play); "ads.interstitial" true also offers the post-roll
// interstitial (off by default: the rewarded ones are asked for by the player, the post-roll is
// not); "ads.seconds" the countdown (default 5).
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/services/AdsService.h"

namespace skarvel {

class Object;
class Text;

// The panel of one house ad, on the root of the panel template; destroys itself once it has
// reported the end.
class HouseAdPanel : public Component {
public:
    Ref<Object> adPanel;           // the full-screen panel
    Ref<Object> adCountdown;       // the ring with the seconds left
    Ref<Text> adCountdownText;
    Ref<Text> adHintText;          // what a rewarded ad pays for, then that it has paid
    Ref<Object> adCloseButton;

    template <class V> void Fields(V& v) {
        v("adPanel", adPanel);
        v("adCountdown", adCountdown);
        v("adCountdownText", adCountdownText);
        v("adHintText", adHintText);
        v("adCloseButton", adCloseButton);
    }

    // Starts the ad; with `fail` it never shows and reports a failure.
    void Begin(const std::string& placement, bool rewarded, float seconds, bool fail, std::function<void()> started,
               std::function<void(AdResult)> finished);
    // The close button (selected while the ad shows, so Return and a gamepad's first button press
    // it) and Escape: skipped before the end of the countdown, finished after it.
    void Close();

    void Update() override;

    const std::string& placement() const { return placement_; }
    float remaining() const { return remaining_; }
    // The end has been reported.
    bool done() const { return done_; }

private:
    void ShowCountdown();

    std::string placement_;
    bool rewarded_ = false;
    float remaining_ = 0;
    bool began_ = false;
    bool startedSent_ = false;
    bool closed_ = false;
    bool done_ = false;
    AdResult result_ = AdResult::Failed;
    std::function<void()> started_;
    std::function<void(AdResult)> finished_;
    Ref<Object> previousSelection_;
};

class HouseAdsService : public AdsService {
public:
    enum class Mode { House, Never, Fail };
    struct Options {
        Mode mode = Mode::House;
        bool interstitials = false;
        float seconds = 5;
    };
    static Options FromSettings();

    explicit HouseAdsService(Options options = FromSettings()) : options_(options) {}

    bool IsSupported() const override { return options_.mode != Mode::Never; }
    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsReady(const std::string& placement) const override;
    void Show(const std::string& placement, std::function<void()> started,
              std::function<void(AdResult)> finished) override;

    const Options& options() const { return options_; }
    // The ad on screen, or null.
    HouseAdPanel* current() const { return current_.get(); }

    static constexpr const char* PanelTemplate = "scenes/parts/AdPanel";

private:
    Options options_;
    bool initialized_ = false;
    Ref<HouseAdPanel> current_;
};

}  // namespace skarvel
