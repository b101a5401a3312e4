#pragma once
// The friends panel of the main menu: the friends the player invited, what they have driven, and
// the gems each has earned for the player, collected with a tap. Rebuilt on every game-state
// change while the panel is open.
#include <optional>
#include <set>
#include <string>

#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/core/GameManager.h"
#include "game/menus/KeyListener.h"
#include "game/server/ServerTypes.h"

namespace skarvel {

class FriendsListRow : public Component {
public:
    Ref<UiImage> background;
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{1, 0.86f, 0.45f, 1};
    Ref<Text> nick, vehicles, scores;
    Ref<Button> rewardButton;
    Ref<Text> rewardText;

    template <class V> void Fields(V& v) {
        v("background", background);
        v("normalColor", normalColor);
        v("highlightedColor", highlightedColor);
        v("nick", nick);
        v("vehicles", vehicles);
        v("scores", scores);
        v("rewardButton", rewardButton);
        v("rewardText", rewardText);
    }

    void SetHighlighted(bool highlighted);
};

class FriendsList : public Component, public IKeyListener {
public:
    Ref<Object> list;
    Ref<Object> empty;
    Ref<RectTransform> scrollPanel;
    Ref<FriendsListRow> rowTemplate;
    std::optional<std::string> highlightedFriend;
    // The list's scroll view, for the keys.
    Ref<ScrollRect> scroll;
    // The panel's close button: Escape and the gamepad's back button press it.
    Ref<Button> closeButton;

    template <class V> void Fields(V& v) {
        v("list", list);
        v("empty", empty);
        v("scrollPanel", scrollPanel);
        v("rowTemplate", rowTemplate);
        v("scroll", scroll);
        v("closeButton", closeButton);
    }

    void Refresh();
    void CollectReward(const Friend& friendInfo);
    bool OnKeyDown() override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    GameManager::StateChangedId stateChanged_ = 0;
    std::set<std::string> collecting_;  // invites with a claim in flight
    Ref<Object> lastSelected_;
};

}  // namespace skarvel
