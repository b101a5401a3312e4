#include "game/hud/Registration.h"

#include "engine/animation/Registration.h"
#include "engine/content/Registry.h"
#include "engine/ui/Registration.h"
#include "engine/ui/UiEvent.h"
#include "game/hud/HouseAds.h"
#include "game/hud/MonetizationManager.h"
#include "game/hud/NativeShare.h"
#include "game/hud/SwapIvertedInstructions.h"
#include "game/hud/UIScript.h"
#include "game/hud/Widgets.h"
#include "game/localization/Registration.h"
#include "game/ride/Registration.h"

namespace skarvel {

void RegisterGameHudTypes() {
    RegisterGameRideTypes();
    RegisterGameLocalizationTypes();
    RegisterUiTypes();
    RegisterAnimationTypes();
    TypeRegistry::RegisterComponent<UIScript>("UIScript");
    TypeRegistry::RegisterComponent<GaugeScript>("GaugeScript");
    TypeRegistry::RegisterComponent<FuelGaugeScript>("FuelGaugeScript");
    TypeRegistry::RegisterComponent<LevelCupMask>("LevelCupMask");
    TypeRegistry::RegisterComponent<Coins>("Coins");
    TypeRegistry::RegisterComponent<MonetizationManagerImpl>("MonetizationManagerImpl");
    TypeRegistry::RegisterComponent<HouseAdPanel>("HouseAdPanel");
    TypeRegistry::RegisterComponent<NativeShare>("NativeShare");
    TypeRegistry::RegisterComponent<InviteButton>("InviteButton");
    TypeRegistry::RegisterComponent<SwapIvertedInstructions>("SwapIvertedInstructions");

    // What the HUD's buttons may call by name.
    UiMethods::Add<UIScript>("Pause", &UIScript::Pause);
    UiMethods::Add<UIScript>("Resume", &UIScript::Resume);
    UiMethods::Add<UIScript>("GiveUp", &UIScript::GiveUp);
    UiMethods::Add<UIScript>("HideInstructions", &UIScript::HideInstructions);
    UiMethods::Add<UIScript>("HideVersusPanel", &UIScript::HideVersusPanel);
    UiMethods::Add<UIScript>("OnForwardPedalDown", &UIScript::OnForwardPedalDown);
    UiMethods::Add<UIScript>("OnForwardPedalUp", &UIScript::OnForwardPedalUp);
    UiMethods::Add<UIScript>("OnReversePedalDown", &UIScript::OnReversePedalDown);
    UiMethods::Add<UIScript>("OnReversePedalUp", &UIScript::OnReversePedalUp);
    UiMethods::Add<UIScript>("WatchAd", &UIScript::WatchAd);
    UiMethods::Add<UIScript>("RefuelWithJams", &UIScript::RefuelWithJams);
    UiMethods::Add<UIScript>("RefuelWithAd", &UIScript::RefuelWithAd);
    UiMethods::Add<UIScript>("Restart", &UIScript::Restart);
    UiMethods::Add<UIScript>("Exit", &UIScript::Exit);
    UiMethods::Add<UIScript>("Next", &UIScript::Next);
    UiMethods::Add<HouseAdPanel>("Close", &HouseAdPanel::Close);
    UiMethods::Add<UIScript>("SharePicture", &UIScript::SharePicture);
    UiMethods::Add<InviteButton>("Invite", &InviteButton::Invite);
}

}  // namespace skarvel
