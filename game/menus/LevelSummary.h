#pragma once
// The panel after a tap on a level: its name, the player's best distance, time and cup, and the
// level's leaderboard. Filled each time the panel is shown.
#include "engine/core/Object.h"
#include "engine/ui/Text.h"
#include "game/hud/Widgets.h"
#include "game/localization/LocalizedBehaviour.h"
#include "game/menus/LeaderboardScript.h"

namespace skarvel {

class LevelSummary : public LocalizedBehaviour {
public:
    Ref<LeaderboardScript> leaderboard;  // optional: follows the summary's level when set
    Ref<Text> title;
    Ref<Text> distance;
    Ref<Text> time;
    Ref<LevelCupMask> cupMask;

    template <class V> void Fields(V& v) {
        v("leaderboard", leaderboard);
        v("title", title);
        v("distance", distance);
        v("time", time);
        v("cupMask", cupMask);
    }

    void OnEnable() override { Show(); }
    void OnLanguageChanged(LanguageManager*) override { Show(); }
    // Fills the panel from the current level's best score.
    void Show();
};

}  // namespace skarvel
