#pragma once
// The main menu's controller: switches its panels, picks where to land and which one prompt to
// show when the menu opens, keeps the header current, routes key presses to the visible panels,
// runs level and vehicle selection with their purchases, and starts the ride.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/core/GameManager.h"
#include "game/flow/SceneLoader.h"
#include "game/localization/LocalizedBehaviour.h"
#include "game/menus/Badge.h"
#include "game/menus/PurchaseKit.h"
#include "game/menus/UpgradeScript.h"
#include "game/menus/WorldsScrollView.h"
#include "game/server/ServerTypes.h"

namespace skarvel {

class Level;
class ModalPanel;

class MenuScript : public LocalizedBehaviour {
public:
    // Prompt tags remembered in the preferences store once shown.
    static constexpr const char* ReorderedAlertTag = "ReorderedAlert";
    static constexpr const char* RatePromptTag = "RatePrompt";
    static constexpr const char* FriendsBadgeTag = "FriendsBadge";
    static constexpr float SlowUpdateInterval = 0.25f;

    Ref<Transform> canvas;
    Ref<Object> worldPanel;
    Ref<WorldsScrollView> worldsScrollView;
    Ref<Object> levelSummaryPanel;
    Ref<Object> carPanel;
    Ref<Object> upgradePanel;
    Ref<RectTransform> developerGiftPanel;
    Ref<Text> developerGiftMessageText, developerGiftJamsText;
    Ref<PurchaseAlert> purchaseAlert;
    Ref<ConverterScript> converterScript;
    Ref<Text> nickText, jamsText;
    Ref<Button> freeGiftButton;
    Ref<Object> freeGiftTextPanel;
    Ref<Text> freeGiftText;
    Ref<Object> freeGiftBadge;
    Ref<RectTransform> freeGiftPopUpTransform;
    Ref<Badge> friendsButtonBadge;
    Ref<Object> friends;
    // The level's leaderboard, an overlay like the friends.
    Ref<Object> leaderboardPanel;
    // The rating prompt's content; without it the prompt is not offered.
    Ref<RectTransform> rateStarsPanel;
    std::vector<Ref<UpgradeScript>> upgradeScripts;
    Ref<Camera> menuCamera;
    // Where the keys start on each panel (the first of these inside it); else its first button.
    std::vector<Ref<Selectable>> firstSelected;
    Ref<Object> current;
    Ref<SceneLoader> sceneLoader;
    float nextSlowUpdate = 0.0f;
    int64_t _freeGiftWaitTime = -1;

    // What the menu last asked the dialog to show ("quit", "message", "gift", ...); empty before
    // the first. For diagnostics and tests: the dialog itself may be missing from a scene.
    std::string lastDialog;

    template <class V> void Fields(V& v) {
        v("canvas", canvas);
        v("worldPanel", worldPanel);
        v("worldsScrollView", worldsScrollView);
        v("levelSummaryPanel", levelSummaryPanel);
        v("carPanel", carPanel);
        v("upgradePanel", upgradePanel);
        v("developerGiftPanel", developerGiftPanel);
        v("developerGiftMessageText", developerGiftMessageText);
        v("developerGiftJamsText", developerGiftJamsText);
        v("purchaseAlert", purchaseAlert);
        v("converterScript", converterScript);
        v("nickText", nickText);
        v("jamsText", jamsText);
        v("freeGiftButton", freeGiftButton);
        v("freeGiftTextPanel", freeGiftTextPanel);
        v("freeGiftText", freeGiftText);
        v("freeGiftBadge", freeGiftBadge);
        v("freeGiftPopUpTransform", freeGiftPopUpTransform);
        v("friendsButtonBadge", friendsButtonBadge);
        v("friends", friends);
        v("leaderboardPanel", leaderboardPanel);
        v("rateStarsPanel", rateStarsPanel);
        v("upgradeScripts", upgradeScripts);
        v("menuCamera", menuCamera);
        v("firstSelected", firstSelected);
    }

    // The menu controller of the loaded scenes, or null.
    static MenuScript* Find();

    // Panels.
    void Navigate(Object* target, bool click = true);
    void Show(Object* target);
    void Hide(Object* target, bool click = true);
    // The same by the name of the panel's field ("worldPanel", "carPanel", "friends", ...), for
    // buttons; an unknown name is logged and changes nothing.
    void NavigateTo(const std::string& field);
    void ShowPanel(const std::string& field);
    void HidePanel(const std::string& field);
    Object* PanelByName(const std::string& field) const;
    // One step back: the dialog, else an overlay panel, else upgrades to garage to worlds.
    // Whether there was anything to go back from.
    bool Back();

    // Selection and the ride.
    void ConfirmLevel(bool click);
    void SelectLevel(Level* level, bool click = true);
    // `callback(true)` after a successful selection.
    void SelectCar(Object* vehicleTemplate, std::function<void(bool)> callback, bool click);
    void ShowVehicleUnlockAlert(Object* vehicleTemplate, std::function<void(bool)> callback);
    void StartGame();

    // Prompts and outside links.
    void ShowQuitPanel();
    void Quit();
    void Invite();
    void ShowFreeGiftPopUp();
    void ShowRateStarsPanel();
    // What the rating prompt's stars report.
    void OnRated(int32_t stars);
    void ShowRateStoreRedirect(const std::string& store);
    void OpenStore();
    void OpenFacebook();

    // The worlds pager moved (normalised position): the backdrop camera pans with it.
    void OnScroll(Vector2 position);

    int64_t freeGiftWaitTime() const { return _freeGiftWaitTime; }
    void SetFreeGiftWaitTime(int64_t value);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    void StartUp();
    void ReturnFromRide();
    void FreshStartPrompt();
    void ShowUpdateDownloaded();
    void ShowUpdate(const skarvel::Update& update);
    void ShowMessage(const Message& message);
    void ShowDeveloperGift(int32_t jams, const std::string& message);
    void ShowReorderedAlert();
    void OnGameStateChanged();
    void HandleKeys();
    bool OfferKey(Object* o);
    void LevelSelected(Level* level);
    bool BuyLevel(Level* level);
    void CarSelected(Object* vehicleTemplate, const std::function<void(bool)>& callback, bool click);
    bool UnlockCar(Object* vehicleTemplate, bool convert, const std::optional<std::string>& transaction,
                   const std::function<void(bool)>& callback);
    ModalPanel* Dialog(const std::string& name);
    // Where the keys start on a panel just shown: its first button (at once while the keys steer).
    void FocusPanel(Object* panel);
    // The scene's dialog while it is up, else null.
    ModalPanel* OpenDialog() const;
    void SelectWorldOf(const Level* level);

    GameManager::StateChangedId stateChanged_ = 0;
    int scrollListener_ = 0;
    int startFrame_ = -1;
};

}  // namespace skarvel
