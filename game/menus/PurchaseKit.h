#pragma once
// What the menus buy with: the price display, the purchase confirmation, the gem-to-coin
// converter and the busy overlay.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/core/Price.h"

namespace skarvel {

class ModalPanel;

// Two layouts: one tag with an icon per currency (used when `tag` is set), or a tag per currency.
class PriceTag : public Component {
public:
    // Single tag.
    Ref<Object> tag;
    Ref<Object> gem, gemPlus, coin;
    Ref<Text> text;
    // Separate tags.
    Ref<Object> cashTag;
    Ref<Text> cashText;
    Ref<Object> gemsTag;
    Ref<Text> gemsText;
    Ref<Object> coinsTag;
    Ref<Text> coinsText;

    template <class V> void Fields(V& v) {
        v("tag", tag);
        v("gem", gem);
        v("gemPlus", gemPlus);
        v("coin", coin);
        v("text", text);
        v("cashTag", cashTag);
        v("cashText", cashText);
        v("gemsTag", gemsTag);
        v("gemsText", gemsText);
        v("coinsTag", coinsTag);
        v("coinsText", coinsText);
    }
    void Start() override;
    // Shows a price, or hides the tag for none.
    void SetPrice(const std::optional<Price>& price);
};

// The confirmation of a purchase with coins or gems; a panel of its own that stays open until
// the buyer hides it after a successful purchase.
class PurchaseAlert : public Component {
public:
    using Callback = std::function<void(int32_t coins, int32_t jams)>;
    Ref<Text> titleText, messageText;
    Ref<Object> watchAdButton;
    Ref<Object> jamsPriceTag;
    Ref<Text> jamsPriceText;
    Ref<Object> coinsPriceTag;
    Ref<Text> coinsPriceText;
    int32_t coins = 0;
    int32_t jams = 0;
    Callback callback;
    Ref<Button> confirmButton;  // selected when it opens, for the keyboard and gamepad

    template <class V> void Fields(V& v) {
        v("titleText", titleText);
        v("messageText", messageText);
        v("watchAdButton", watchAdButton);
        v("jamsPriceTag", jamsPriceTag);
        v("jamsPriceText", jamsPriceText);
        v("coinsPriceTag", coinsPriceTag);
        v("coinsPriceText", coinsPriceText);
        v("confirmButton", confirmButton);
    }
    void Open(const std::string& title, const std::string& message, int32_t coins, int32_t jams, Callback callback);
    void Confirm();
    // Closes the alert (after a successful purchase: without the click sound).
    void Hide(bool click);
    bool visible() const;
    // Escape: closes the alert when it is open; whether it was.
    bool Back();
};

// Offers to cover the coins a purchase lacks with gems, through the modal panel with this
// component's own object as content.
class ConverterScript : public Component {
public:
    // The caller's purchase step: whether the purchase happened.
    using ConverterAction = std::function<bool(bool convert, const std::optional<std::string>& transaction)>;
    using ConverterCallback = std::function<void(bool success, const std::optional<std::string>& transaction)>;

    Ref<Text> coinsText;  // the missing coins
    int32_t gems = 0;     // the gems they cost
    ConverterCallback callback;
    Ref<ModalPanel> panel;
    // The purchase in progress: world id, vehicle id or none, and "level", "vehicle" or "upgrade".
    std::string world;
    std::optional<std::string> vehicle;
    std::string action;

    template <class V> void Fields(V& v) { v("coinsText", coinsText); }
    void Try(int32_t price, const std::string& world, const std::optional<std::string>& vehicle,
             const std::string& action, ConverterAction func);
    void Open(int32_t coins, const std::string& world, const std::optional<std::string>& vehicle,
              const std::string& action, ConverterCallback callback);
    void Convert();
};

// The app's busy overlay: one for the whole run (a second one removes itself). Its animator's
// bool "loaded" hides it; the animations report 0 when fully shown and 1 when fully hidden.
class ActivityIndicator : public Component {
public:
    Ref<Object> canvas;
    Ref<Animator> animator;
    std::function<void()> showCallback;

    template <class V> void Fields(V& v) {
        v("canvas", canvas);
        v("animator", animator);
    }
    static ActivityIndicator* instance();
    // Runs `callback` once the overlay is fully up; at once when there is no indicator, so the
    // caller's work still happens.
    static void Show(std::function<void()> callback = {});
    static void Hide();
    void OnAnimationEvent(int32_t tag);

    void Awake() override;
    void OnDestroy() override;

private:
    bool shown_ = false;  // fully up, and not hidden since
    int shownAtFrame_ = -1;  // the frame of the last Show that had to bring the overlay up
};

}  // namespace skarvel
