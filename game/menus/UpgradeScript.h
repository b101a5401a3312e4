#pragma once
// One upgrade row of the upgrade panel: equipped and bought levels, price, upgrade and downgrade.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"
#include "game/localization/LocalizedBehaviour.h"
#include "game/menus/PurchaseKit.h"
#include "game/vehicles/CarScript.h"

namespace skarvel {

class UpgradeScript : public LocalizedBehaviour {
public:
    int32_t index = 0;  // the upgrade kind, 0 to 3
    Ref<Button> upgradeButton;
    Ref<Object> upgradeBadge;
    Ref<Button> downgradeButton;
    Ref<Text> titleText;
    Ref<Text> priceText;
    Ref<UiImage> equippedProgressBar;
    Ref<UiImage> availableProgressBar;
    UiEvent<> onUpgrade;  // after each upgrade
    Ref<ConverterScript> converterScript;
    Ref<PurchaseAlert> purchaseAlert;

    Ref<CarScript> vehicle;
    int32_t price = 0;  // coins for the next level; 0 when none is offered
    int32_t part = 0;   // the vehicle's part code for this kind, for the texts
    Vector2 progressBarSize{0, 0};
    int32_t maxLevel = 11;
    float stepLength = 0.0f;

    template <class V> void Fields(V& v) {
        v("index", index);
        v("upgradeButton", upgradeButton);
        v("upgradeBadge", upgradeBadge);
        v("downgradeButton", downgradeButton);
        v("titleText", titleText);
        v("priceText", priceText);
        v("equippedProgressBar", equippedProgressBar);
        v("availableProgressBar", availableProgressBar);
        v("onUpgrade", onUpgrade);
        v("converterScript", converterScript);
        v("purchaseAlert", purchaseAlert);
    }

    // After a vehicle was selected: the selected vehicle's part and levels of this kind.
    void Init();
    void Refresh();
    // Puts the next level back on when it was bought before, else offers to buy it.
    void Upgrade();
    // One level down; nothing at level 1.
    void Downgrade();
    void ShowUpgrageAlert(int32_t part, int32_t price, PurchaseAlert::Callback callback);
    // The purchase alert's confirmation: pays `coins` (covering missing coins with gems through
    // the converter) and equips the next level.
    void BuyUpgrade(int32_t coins);

    void Awake() override;
    void OnLanguageChanged(LanguageManager* manager) override;

private:
    void UpgradeStep();
    void MeasureBars();
    std::string TitleKey() const { return "vehicle.upgrade" + std::to_string(part); }
};

}  // namespace skarvel
