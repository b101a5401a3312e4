#pragma once
// The ranking of one level in one scope (friends, the player's country, the whole world): tabs to
// switch the scope, one row per driver, a loading and failure indicator, and the ghost the board
// offers with a button that races it. It follows the server client's board of its own level and
// scope and redraws whenever that board changes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/localization/LocalizedBehaviour.h"
#include "game/menus/KeyListener.h"
#include "game/ghosts/GhostMetadata.h"
#include "game/server/ServerTypes.h"

namespace skarvel {

class GhostFile;

// The keys of a panel with a list: Escape (or the gamepad's back button) presses its close
// button; up or down scroll the list half a view when the keyboard selection has nowhere to go
// that way (or there is none). Whether the key was taken.
bool PanelKeys(ScrollRect* scroll, Button* close);

// One driver's line on a board.
class LeaderboardRowScript : public Component {
public:
    Ref<UiImage> background;
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{1, 0.86f, 0.45f, 1};
    Ref<Object> rankPanel;
    Ref<Text> rankText;
    Ref<UiImage> avatarImage;
    Ref<UiImage> avatarBackground;
    Ref<Text> nickText;
    Ref<Text> distanceText;
    Ref<Text> timeText;
    Ref<UiImage> vehicleImage;

    template <class V> void Fields(V& v) {
        v("background", background);
        v("normalColor", normalColor);
        v("highlightedColor", highlightedColor);
        v("rankPanel", rankPanel);
        v("rankText", rankText);
        v("avatarImage", avatarImage);
        v("avatarBackground", avatarBackground);
        v("nickText", nickText);
        v("distanceText", distanceText);
        v("timeText", timeText);
        v("vehicleImage", vehicleImage);
    }

    const Leaderboard::Row& row() const { return _row; }
    void SetRow(const Leaderboard::Row& row);

private:
    Leaderboard::Row _row;
};

class LeaderboardScript : public LocalizedBehaviour, public IKeyListener {
public:
    static constexpr const char* ScopeKey = "leaderboardScope";

    Ref<LeaderboardRowScript> rowTemplate;
    Ref<Object> inviteRowTemplate;
    Ref<Object> tabsPanel;
    Ref<Animator> networkStatusAnimator;  // bools "Visible" and "Failed"
    Ref<RectTransform> contents;
    Ref<Button> countryTab;
    Ref<Text> countryCode;
    Ref<UiImage> tabFriends, tabCountry;
    Ref<Object> tabCountryTextSelectedOutline, tabCountryTextGreyscaleOutline;
    Ref<UiImage> tabGlobal;
    // The look of an unselected tab: its picture drawn in grey, tinted with this colour.
    Color greyscaleMaterial{0.92f, 0.92f, 0.92f, 1};
    Ref<Sprite> defaultFlag;
    // Shown for a board that is ready but has no rows yet.
    Ref<Object> emptyPanel;
    // The rows' scroll view: keeps the row the keys reach in sight.
    Ref<ScrollRect> scroll;
    // Optional title that names the level.
    Ref<Text> levelText;
    // The ghost this board offers for its level, with a button that races it.
    Ref<Object> ghostPanel;
    Ref<Text> ghostNickText, ghostResultText;
    Ref<Button> ghostButton;
    // The panel's close button: Escape and the gamepad's back button press it.
    Ref<Button> closeButton;
    // A board opened on its own (not by a summary) shows the selected level when it opens.
    bool followSelectedLevel = false;

    template <class V> void Fields(V& v) {
        v("rowTemplate", rowTemplate);
        v("inviteRowTemplate", inviteRowTemplate);
        v("tabsPanel", tabsPanel);
        v("networkStatusAnimator", networkStatusAnimator);
        v("contents", contents);
        v("countryTab", countryTab);
        v("countryCode", countryCode);
        v("tabFriends", tabFriends);
        v("tabCountry", tabCountry);
        v("tabCountryTextSelectedOutline", tabCountryTextSelectedOutline);
        v("tabCountryTextGreyscaleOutline", tabCountryTextGreyscaleOutline);
        v("tabGlobal", tabGlobal);
        v("greyscaleMaterial", greyscaleMaterial);
        v("defaultFlag", defaultFlag);
        v("emptyPanel", emptyPanel);
        v("scroll", scroll);
        v("levelText", levelText);
        v("ghostPanel", ghostPanel);
        v("ghostNickText", ghostNickText);
        v("ghostResultText", ghostResultText);
        v("ghostButton", ghostButton);
        v("closeButton", closeButton);
        v("followSelectedLevel", followSelectedLevel);
    }

    // The last scope the player chose ("friends" until one was chosen).
    static std::string preferredScope();

    // Properties: setting either redraws the board (the scope also restyles the tabs).
    const std::string& level() const { return _level; }
    void level(const std::string& level);
    const std::string& scope() const { return _scope; }
    void scope(const std::string& scope);
    // A tab pressed: the scope, remembered for the next board and the next ride report.
    void SetScope(const std::string& scope);
    void ShowLeaderboard();
    void SetCountry(const std::string& code);
    void Login();
    // Races the offered ghost: makes it the level's ghost (fetching it when needed), selects the
    // board's level and starts its ride.
    void RaceGhost();
    // The ghost the board's answer offers (none with ghosts switched off).
    std::shared_ptr<GhostMetadata> offeredGhost() const;

    bool OnKeyDown() override;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnLanguageChanged(LanguageManager* manager) override;

    // The board as last drawn (for tests and tools).
    const std::shared_ptr<Leaderboard>& shown() const { return shown_; }

private:
    void OnStatusChanged(const std::shared_ptr<Leaderboard>& board);
    void ClearRows();
    void ShowGhost();
    void StyleTab(UiImage* image, Sprite* picture, bool selected);
    void KeepSelectionInView();
    Routine Race(std::string level, GhostMetadata chosen);

    std::string _level;
    std::string _scope;
    std::shared_ptr<Leaderboard> shown_;
    int64_t statusSubscription_ = 0;
    int64_t configurationSubscription_ = 0;
    bool started_ = false;
    Ref<Sprite> countryPicture_;  // the flag on the country tab, in colour
    Ref<Sprite> friendsPicture_, globalPicture_;
    Ref<Object> lastSelected_;
    bool racing_ = false;
    std::map<const UiImage*, Ref<Sprite>> tabPlates_;  // each tab button's own picture, in colour
};

}  // namespace skarvel
