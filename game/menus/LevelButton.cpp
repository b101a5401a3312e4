/*
 * Redraws a level's button from the player's progress and passes taps on it onward. Refresh, run
 * at start and after state changes, sorts the level into one of four cases (no level, ridden, for
 * sale, locked), and each case ends in SetLook. The branches return early, so their order decides
 * which one wins.
 */
#include "game/menus/LevelButton.h"

#include "game/menus/MenuScript.h"

namespace skarvel {

std::string UiEventArgument(Level* level) { return level ? level->identifier : std::string(); }

namespace {
// An unset reference is skipped, so a button may lack some of its parts.
void Show(const Ref<Object>& o, bool on) {
    if (Object* p = o.get()) p->SetActive(on);
}
}  // namespace

void LevelButton::Awake() {
    // Called once now, then after every frame that changed the game's state.
    stateChanged_ = GameManager::OnStateChanged([this] { Refresh(); });
}

void LevelButton::Start() { Refresh(); }

void LevelButton::OnDestroy() {
    // The callback captures this, so it must be gone before the component is.
    GameManager::RemoveOnStateChanged(stateChanged_);
    stateChanged_ = 0;
}

void LevelButton::Select() {
    Level* l = level.get();
    // Wired calls replace the menu's selection rather than add to it. An empty slot passes null
    // either way.
    if (!onSelect.calls.empty() || onSelect.listenerCount() > 0) {
        onSelect.Invoke(l);
        return;
    }
    if (MenuScript* menu = MenuScript::Find()) menu->SelectLevel(l);
}

void LevelButton::Refresh() {
    // Opens the first unplayed level before its button is judged.
    Level* next = GameManager::nextLevel();
    Level* l = level.get();
    if (!l) {
        Show(wings, false);
        Show(underConstruction, true);
        Show(cup, false);
        Show(rank, false);
        Show(badge, false);
        Show(jamsPriceTag, false);
        SetLook(false, next);
        return;
    }
    if (Text* t = label.get()) t->SetText(l->label);
    Show(wings, l->last);
    Show(underConstruction, false);
    if (auto score = GameManager::GetBestScore(l->identifier)) {
        if (score->Completed) {
            Show(cup, true);
            // Progress 1.0 shows gold; 0.8 shows silver.
            Show(goldCup, score->Progress >= 1.0f);
            Show(silverCup, score->Progress < 1.0f);
            Show(rank, score->Rank > 0);
            if (Text* t = rankText.get()) t->SetText(std::to_string(score->Rank));
            Show(badge, score->Flag);
        } else {
            // Rank and badge stay as they were.
            Show(cup, false);
        }
        Show(jamsPriceTag, false);
        SetLook(true, next);
        return;
    }
    // Reached only without a best score, so a level already owned or ridden shows no price. A
    // price of 0 gems falls through to the locked look.
    auto price = GameManager::GetLevelPrice(l);
    if (price && price->Gems > 0) {
        Show(cup, false);
        Show(jamsPriceTag, true);
        if (Text* t = jamsPriceText.get()) t->SetText(std::to_string(price->Gems));
        SetLook(true, next);
        return;
    }
    Show(cup, false);
    Show(rank, false);
    Show(badge, false);
    Show(jamsPriceTag, false);
    SetLook(false, next);
}

void LevelButton::SetLook(bool on, const Level* next) {
    if (Button* b = button.get()) {
        b->interactable = on;
        Selectable::RefreshAll();
    }
    if (Text* t = label.get()) t->SetColor(on ? enabledColor : disabledColor);
    if (UiImage* i = tyreImage.get())
        if (Sprite* s = (on ? enabledTyre : disabledTyre).get()) i->SetSprite(s);
    if (UiImage* i = wingsImage.get())
        if (Sprite* s = (on ? enabledWings : disabledWings).get()) i->SetSprite(s);
    // The arrow needs an enabled button too, so a locked next level gets none.
    Show(arrow, on && level && level.get() == next);
}

}  // namespace skarvel
