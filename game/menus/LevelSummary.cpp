/*
 * Fills the summary panel from the game's current level and that level's best score. Show runs on
 * enabling and on each language change, rewriting every text from scratch, so it can be repeated
 * freely.
 */
#include "game/menus/LevelSummary.h"

#include "game/core/GameManager.h"
#include "game/core/LevelName.h"
#include "game/core/RideTimeFormat.h"
#include "game/localization/ExtendedLanguageManager.h"
#include "game/localization/Localization.h"

namespace skarvel {

void LevelSummary::Show() {
    // A language change can arrive while the panel is hidden; enabling it fills it then.
    if (!isActiveAndEnabled()) return;
    const Level* level = GameManager::level();
    if (!level) return;
    // Bought or played levels always have a best score; an empty one reads as zeros.
    PlayerData::Score best = GameManager::GetBestScore(level->identifier).value_or(PlayerData::Score{});
    if (LeaderboardScript* board = leaderboard.get()) {
        // The board is switched on before it is given its level.
        board->object()->SetActive(true);
        board->level(level->identifier);
    }
    if (Text* t = title.get())
        t->SetText(ExtendedLanguageManager::ToUpper(Localization::manager(), LevelName::GetLevelName(*level)));
    if (Text* t = distance.get()) t->SetText(std::to_string(best.Distance) + Localization::GetText("abbr.m"));
    if (Text* t = time.get()) t->SetText(RideTimeFormat::ToFormattedRideTimeWithHundredths(best.Time));
    if (LevelCupMask* mask = cupMask.get()) mask->SetProgress(best.Progress);
}

}  // namespace skarvel
