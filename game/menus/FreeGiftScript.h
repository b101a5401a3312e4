#pragma once
// The free-gift pop-up's content: each time it is shown it grants the gift (the configured gems,
// restarting the gift's interval) and offers to double it for a rewarded ad when one is ready.
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace skarvel {

class FreeGiftScript : public Component {
public:
    Ref<Text> jamsText;
    Ref<Button> doubleButton;
    int32_t gems = 0;
    std::string transaction;  // identifies this gift in the reports of it and of its doubling

    template <class V> void Fields(V& v) {
        v("jamsText", jamsText);
        v("doubleButton", doubleButton);
    }

    void OnEnable() override;
    // The double button: shows the rewarded ad and doubles the gift once it was watched.
    void WatchAd();

private:
    void ShowDoubleButton(bool on);
};

}  // namespace skarvel
