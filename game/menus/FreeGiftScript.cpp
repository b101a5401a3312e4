#include "game/menus/FreeGiftScript.h"

#include "game/audio/AudioManager.h"
#include "game/core/AnalyticsHelper.h"
#include "game/core/GameManager.h"
#include "game/core/ServerLink.h"
#include "game/core/Utility.h"
#include "game/hud/MonetizationManager.h"
#include "game/server/ServerConstants.h"
#include "game/server/ServerManager.h"

namespace skarvel {

void FreeGiftScript::ShowDoubleButton(bool on) {
    if (Button* b = doubleButton.get(); b && b->object()->activeSelf() != on) b->object()->SetActive(on);
}

void FreeGiftScript::OnEnable() {
    gems = ServerLink::Configuration().freeGift;
    if (Text* t = jamsText.get()) t->SetText(std::to_string(gems));
    ShowDoubleButton(MonetizationManager::IsReady(MonetizationManager::PlacementFreeGift));

    GameManager::ConsumeFreeGift(gems);
    transaction = Utility::NewGuid().ToString();
    AnalyticsHelper::GemsAcquired(AnalyticsHelper::Context::FreeGift, gems, "", transaction, false);
    ServerManager::UpdateState(StateChangeContext::FreeGift, gems, 0);
}

void FreeGiftScript::WatchAd() {
    AudioManager::PlayClick();
    ShowDoubleButton(false);
    Ref<FreeGiftScript> self(this);
    MonetizationManager::Show(MonetizationManager::PlacementFreeGift, false, [self](bool completed) {
        FreeGiftScript* s = self.get();
        if (!completed) {
            if (s) s->ShowDoubleButton(true);
            return;
        }
        // The ad was watched: the gems are the player's even if the pop-up went away meanwhile.
        const int32_t gems = s ? s->gems : ServerLink::Configuration().freeGift;
        const std::string transaction = s ? s->transaction : Utility::NewGuid().ToString();
        if (s)
            if (Text* t = s->jamsText.get()) t->SetText(std::to_string(2 * gems));
        GameManager::AddGems(gems, true);
        AnalyticsHelper::GemsAcquired(AnalyticsHelper::Context::RewardedAd, gems, "", transaction, false);
        ServerManager::UpdateState(StateChangeContext::RewardedAd, gems, 0);
    });
}

}  // namespace skarvel
