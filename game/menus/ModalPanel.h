#pragma once
// The one dialog of a menu scene: an optional title, message lines, optional custom content and
// up to three buttons (yes with an optional price, no, close). Buttons run the caller's actions;
// the caller decides when to Dismiss.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"
#include "game/core/Price.h"

namespace skarvel {

class RectTransform;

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

    template <class V> void Fields(V&) {}

    // The scene's panel, or null (logged) when the loaded scenes have none.
    static ModalPanel* instance();
    ModalPanel* Show(const Options& options);
    void Dismiss(std::function<void()> callback = {});
    bool visible() const;
    void OnCustomAction(int32_t value);
    static ModalPanel* getCurrent(Object* object);
    // "store.failed" with one yes button that dismisses with `callback`.
    static void ShowFailed(std::function<void()> callback);
    void OnShowAnimationEnd();
    void OnHideAnimationEnd();
};

}  // namespace skarvel
