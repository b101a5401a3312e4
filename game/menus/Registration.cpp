#include "game/menus/Registration.h"

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/Registration.h"
#include "engine/content/Registry.h"
#include "engine/ui/Registration.h"
#include "engine/ui/UiEvent.h"
#include "game/hud/Registration.h"
#include "game/localization/Registration.h"
#include "game/menus/CloseButtonTimer.h"
#include "game/menus/FriendsList.h"
#include "game/menus/Intro.h"
#include "game/menus/LeaderboardScript.h"
#include "game/menus/LevelButton.h"
#include "game/menus/LevelSummary.h"
#include "game/menus/LevelsRaycaster.h"
#include "game/menus/MenuStub.h"
#include "game/menus/ModalPanel.h"
#include "game/menus/PageControl.h"
#include "game/menus/PagedScrollRect.h"
#include "game/menus/PlayButton.h"
#include "game/menus/PurchaseKit.h"
#include "game/menus/ScrollRectScript.h"
#include "game/menus/UpgradeScript.h"
#include "game/menus/VehicleButtonScript.h"
#include "game/menus/WorldHeader.h"
#include "game/menus/WorldsScrollView.h"

namespace skarvel {

void RegisterGameMenusTypes() {
    RegisterGameHudTypes();
    RegisterUiTypes();
    RegisterAnimationTypes();
    RegisterGameLocalizationTypes();
    TypeRegistry::RegisterComponent<Intro>("Intro");
    TypeRegistry::RegisterComponent<MenuStub>("MenuStub");
    UiMethods::Add<MenuStub>("RideAgain", &MenuStub::RideAgain);
    UiMethods::Add<MenuStub>("Quit", &MenuStub::Quit);

    // Dialogs and the purchase kit.
    TypeRegistry::RegisterComponent<ModalPanel>("ModalPanel");
    TypeRegistry::RegisterComponent<ModalNestedPanel>("ModalNestedPanel");
    TypeRegistry::RegisterComponent<CloseButtonTimer>("CloseButtonTimer");
    TypeRegistry::RegisterComponent<PriceTag>("PriceTag");
    TypeRegistry::RegisterComponent<PurchaseAlert>("PurchaseAlert");
    TypeRegistry::RegisterComponent<ConverterScript>("ConverterScript");
    TypeRegistry::RegisterComponent<ActivityIndicator>("ActivityIndicator");
    UiMethods::Add<ModalPanel>("OnCustomAction", &ModalPanel::OnCustomAction);
    UiMethods::Add<PurchaseAlert>("Confirm", &PurchaseAlert::Confirm);
    UiMethods::Add<PurchaseAlert>("Hide", &PurchaseAlert::Hide);
    UiMethods::Add<ConverterScript>("Convert", &ConverterScript::Convert);
    // Event handlers add up: listed once however often this runs.
    [[maybe_unused]] static const bool events = [] {
        AnimationEventHandlers::Register("OnShowAnimationEnd", &ModalPanel::OnShowAnimationEnd);
        AnimationEventHandlers::Register("OnHideAnimationEnd", &ModalPanel::OnHideAnimationEnd);
        AnimationEventHandlers::Register("OnShowAnimationEnd", &ModalNestedPanel::OnShowAnimationEnd);
        AnimationEventHandlers::Register("OnHideAnimationEnd", &ModalNestedPanel::OnHideAnimationEnd);
        AnimationEventHandlers::Register("OnAnimationEvent", &ActivityIndicator::OnAnimationEvent);
        AnimationEventHandlers::Register("OnFadeOutEnd", &Intro::OnFadeOutEnd);
        return true;
    }();

    // The level view.
    TypeRegistry::RegisterComponent<WorldsScrollView>("WorldsScrollView");
    TypeRegistry::RegisterComponent<PagedScrollRect>("PagedScrollRect");
    TypeRegistry::RegisterComponent<PageControl>("PageControl");
    TypeRegistry::RegisterComponent<PageIndicator>("PageIndicator");
    TypeRegistry::RegisterComponent<WorldHeader>("WorldHeader");
    TypeRegistry::RegisterComponent<LevelButton>("LevelButton");
    TypeRegistry::RegisterComponent<LevelsRaycaster>("LevelsRaycaster");
    TypeRegistry::RegisterComponent<PlayButton>("PlayButton");
    TypeRegistry::RegisterComponent<LevelSummary>("LevelSummary");
    UiMethods::Add<LevelButton>("Select", &LevelButton::Select);
    UiMethods::Add<WorldsScrollView>("SelectLast", &WorldsScrollView::SelectLast);
    UiMethods::Add<WorldsScrollView>("CheckScores", &WorldsScrollView::CheckScores);
    UiMethods::Add<WorldsScrollView>("OnScroll", &WorldsScrollView::OnScroll);
    UiMethods::Add<PlayButton>("SetPrice", &PlayButton::SetPrice);

    // The garage.
    TypeRegistry::RegisterComponent<VehicleButtonScript>("VehicleButtonScript");
    UiMethods::Add<VehicleButtonScript>("Select", &VehicleButtonScript::Select);
    TypeRegistry::RegisterComponent<ScrollRectScript>("ScrollRectScript");
    UiMethods::Add<ScrollRectScript>("Select", &ScrollRectScript::Select);
    TypeRegistry::RegisterComponent<UpgradeScript>("UpgradeScript");
    UiMethods::Add<UpgradeScript>("Upgrade", &UpgradeScript::Upgrade);
    UiMethods::Add<UpgradeScript>("Downgrade", &UpgradeScript::Downgrade);

    // The leaderboard and the friends panel.
    TypeRegistry::RegisterComponent<LeaderboardScript>("LeaderboardScript");
    TypeRegistry::RegisterComponent<LeaderboardRowScript>("LeaderboardRowScript");
    TypeRegistry::RegisterComponent<FriendsList>("FriendsList");
    TypeRegistry::RegisterComponent<FriendsListRow>("FriendsListRow");
    UiMethods::Add<LeaderboardScript>("SetScope", &LeaderboardScript::SetScope);
    UiMethods::Add<LeaderboardScript>("ShowLeaderboard", &LeaderboardScript::ShowLeaderboard);
    UiMethods::Add<LeaderboardScript>("Login", &LeaderboardScript::Login);
    UiMethods::Add<LeaderboardScript>("RaceGhost", &LeaderboardScript::RaceGhost);
    UiMethods::Add<FriendsList>("Refresh", &FriendsList::Refresh);
}

}  // namespace skarvel
