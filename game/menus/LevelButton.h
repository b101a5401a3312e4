#pragma once
// One level on a world page: its number on a tyre (with wings on the world's last level), the
// cup of the best ride, the leaderboard rank, a badge, the gem price of a level for sale, and an
// arrow on the level to play next. A slot without a level is still under construction.
#include <string>

#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"
#include "game/core/GameManager.h"
#include "game/core/Level.h"

namespace skarvel {

// Authored calls of a level event get the level's identifier.
std::string UiEventArgument(Level* level);

class LevelButton : public Component {
public:
    using LevelButtonEvent = UiEvent<Level*>;

    Ref<Button> button;
    Ref<Text> label;
    Ref<UiImage> tyreImage;
    Ref<Object> wings;
    Ref<UiImage> wingsImage;
    Ref<Object> cup;
    Ref<Object> goldCup;
    Ref<Object> silverCup;
    Ref<Object> rank;
    Ref<Text> rankText;
    Ref<Object> badge;
    Ref<Object> arrow;
    Color enabledColor{0.36f, 0.22f, 0.1f, 1};
    Color disabledColor{0.55f, 0.5f, 0.45f, 1};
    Ref<Sprite> enabledTyre;
    Ref<Sprite> disabledTyre;
    Ref<Sprite> enabledWings;
    Ref<Sprite> disabledWings;
    Ref<Object> underConstruction;
    Ref<Object> jamsPriceTag;
    Ref<Text> jamsPriceText;
    Ref<Level> level;  // empty: a slot for a level still to come
    LevelButtonEvent onSelect;

    template <class V> void Fields(V& v) {
        v("button", button);
        v("label", label);
        v("tyreImage", tyreImage);
        v("wings", wings);
        v("wingsImage", wingsImage);
        v("cup", cup);
        v("goldCup", goldCup);
        v("silverCup", silverCup);
        v("rank", rank);
        v("rankText", rankText);
        v("badge", badge);
        v("arrow", arrow);
        v("enabledColor", enabledColor);
        v("disabledColor", disabledColor);
        v("enabledTyre", enabledTyre);
        v("disabledTyre", disabledTyre);
        v("enabledWings", enabledWings);
        v("disabledWings", disabledWings);
        v("underConstruction", underConstruction);
        v("jamsPriceTag", jamsPriceTag);
        v("jamsPriceText", jamsPriceText);
        v("level", level);
        v("onSelect", onSelect);
    }

    // Raises onSelect with the level; without anything wired to it, asks the menu directly.
    void Select();
    void Refresh();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void SetLook(bool enabled, const Level* next);
    GameManager::StateChangedId stateChanged_ = 0;
};

}  // namespace skarvel
