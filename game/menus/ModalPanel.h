#pragma once
// The one dialog of a menu scene: an optional title, message lines, optional custom content and
// up to three buttons (yes with an optional price, no, close). Buttons run the caller's actions;
// the caller decides when to Dismiss.
//
// The dialog object is visible exactly while it is active. Its animator plays the show animation
// when it becomes active (ending with the event OnShowAnimationEnd, which starts the close
// countdown) and the state "hide" on dismissal (ending with OnHideAnimationEnd, after which the
// dismissal's callback runs). Without an animator both ends happen at once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"
#include "game/core/Price.h"
#include "game/menus/CloseButtonTimer.h"
#include "game/menus/PurchaseKit.h"

namespace skarvel {

class ModalPanel : public Component {
public:
    using Action = std::function<void(ModalPanel*)>;
    using CustomAction = std::function<void(ModalPanel*, int32_t)>;

    // What one dialog shows; unset actions hide their buttons.
    struct Options {
        RectTransform* contentTransform = nullptr;
        std::optional<std::string> title;
        int32_t titleFontSize = 0;
        FontStyle titleFontStyle = FontStyle::Normal;
        std::optional<std::string> message;
        std::vector<std::optional<std::string>> messages;
        int32_t messageFontSize = 0;
        TextAnchor messageAligment = TextAnchor::UpperCenter;
        Action yesAction;
        std::optional<Price> price;
        Action noAction;
        Action closeAction;
        float closeDelay = 0;
        CustomAction customAction;
    };

    // The dialog; its own object when not set.
    Ref<Object> dialog;
    Ref<RectTransform> popUpTransform;
    Ref<Animator> animator;
    Ref<RectTransform> textsTransform;
    Ref<Text> titleText;
    // Its first child is the template line the others are copied from.
    Ref<RectTransform> messagesLayout;
    int32_t textsHeightLimit = 600;
    Ref<RectTransform> contentTransform;  // the custom content shown now
    Ref<Button> yesButton;
    Ref<PriceTag> priceTag;
    Ref<Button> noButton, closeButton;
    Ref<CloseButtonTimer> closeButtonTimer;
    CustomAction customAction;
    // Read from the scene when the panel is first used.
    int32_t defaultTitleFontSize = 0, defaultMessageFontSize = 0;
    Ref<VerticalLayoutGroup> messagesLayoutGroup;
    std::function<void()> dismissCallback;

    template <class V> void Fields(V& v) {
        v("dialog", dialog);
        v("popUpTransform", popUpTransform);
        v("animator", animator);
        v("textsTransform", textsTransform);
        v("titleText", titleText);
        v("messagesLayout", messagesLayout);
        v("textsHeightLimit", textsHeightLimit);
        v("yesButton", yesButton);
        v("priceTag", priceTag);
        v("noButton", noButton);
        v("closeButton", closeButton);
        v("closeButtonTimer", closeButtonTimer);
    }

    // The scene's panel, or null (logged) when the loaded scenes have none.
    static ModalPanel* instance();
    // Shows a dialog. Called while a dialog is up, it replaces that dialog (an unfinished hide is
    // abandoned together with its callback).
    ModalPanel* Show(const Options& options);
    void Dismiss(std::function<void()> callback = {});
    bool visible() const;
    void OnCustomAction(int32_t value);
    static ModalPanel* getCurrent(Object* object);
    // "store.failed" with one yes button that dismisses with `callback`.
    static void ShowFailed(std::function<void()> callback);
    void OnShowAnimationEnd();
    void OnHideAnimationEnd();

    // Escape or the gamepad's back button: runs the close action (when the close button can be
    // pressed) or else the no action. True while a dialog is up, so nothing behind it reacts.
    bool Back();
    // The dialog object (its own object when `dialog` is not set).
    Object* dialogObject() const;
    // Whether the hide animation is running.
    bool hiding() const { return hiding_; }

    void Awake() override;

private:
    void ReadDefaults();
    void SetLines(const std::vector<std::string>& lines, int32_t fontSize, TextAnchor alignment);
    void Fit(int32_t titleFontSize);
    void Wire(Button* button, const Action& action);
    void LinkNavigation();
    void SelectFirstButton();
    std::vector<Text*> LineTexts() const;

    bool defaultsRead_ = false;
    int32_t boxHeight_ = 0;  // the box as laid out in the scene, for texts at their tallest
    bool hiding_ = false;
};

// On the animated box when it is a child of the panel's object: relays the animation events.
class ModalNestedPanel : public Component {
public:
    Ref<ModalPanel> modalPanel;

    template <class V> void Fields(V&) {}
    void Awake() override;
    void OnShowAnimationEnd();
    // Deactivates its own object, then runs the panel's dismissal callback.
    void OnHideAnimationEnd();
};

}  // namespace skarvel
