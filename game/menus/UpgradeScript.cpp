#include "game/menus/UpgradeScript.h"

#include <optional>

#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManager.h"
#include "game/core/GameSettings.h"
#include "game/core/Level.h"
#include "game/localization/Localization.h"
#include "game/menus/Tutorial.h"

namespace skarvel {

namespace {
void Show(Object* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}
Object* ObjectOf(Component* c) { return c ? c->object() : nullptr; }
void SetBarLength(UiImage* bar, float length, float height) {
    auto* rt = bar ? bar->GetComponent<RectTransform>() : nullptr;
    if (!rt) return;
    rt->SetSizeWithCurrentAnchors(0, length);
    rt->SetSizeWithCurrentAnchors(1, height);
}
std::string CurrentWorld() {
    Level* level = GameManager::level();
    World* world = level ? level->world.get() : nullptr;
    return world ? world->identifier : std::string();
}
}  // namespace

void UpgradeScript::Awake() {
    LocalizedBehaviour::Awake();
    MeasureBars();
}

// The bar's full length as laid out, taken once: Refresh shortens the bar itself afterwards.
void UpgradeScript::MeasureBars() {
    if (progressBarSize.x > 0) return;
    auto* rt = availableProgressBar ? availableProgressBar->GetComponent<RectTransform>() : nullptr;
    if (rt) progressBarSize = rt->rect().size();
}

void UpgradeScript::OnLanguageChanged(LanguageManager*) {
    if (!vehicle) return;
    if (Text* t = titleText.get()) t->SetText(Localization::GetUppercasedText(TitleKey()));
}

void UpgradeScript::Init() {
    // The menu may initialise a row whose panel has not been shown yet.
    MeasureBars();
    vehicle = Ref<CarScript>(GameManager::vehicle<CarScript>());
    maxLevel = GameManager::settings()->upgradeMaxLevel;
    stepLength = maxLevel > 0 ? progressBarSize.x / float(maxLevel) : 0.0f;
    CarScript* car = vehicle.get();
    part = car && index >= 0 && index < int32_t(car->upgradeParts.size()) ? car->upgradeParts[size_t(index)] : index;
    OnLanguageChanged(language.get());
    Refresh();
}

void UpgradeScript::Refresh() {
    CarScript* car = vehicle.get();
    if (!car) {
        Show(ObjectOf(upgradeButton.get()), false);
        Show(ObjectOf(downgradeButton.get()), false);
        Show(ObjectOf(priceText.get()), false);
        Show(upgradeBadge.get(), false);
        price = 0;
        return;
    }
    const std::string& id = car->identifier;
    const int32_t equipped = GameManager::GetEquippedUpgradeLevel(id, index);
    const int32_t available = GameManager::GetAvailableUpgradeLevel(id, index);
    Show(ObjectOf(downgradeButton.get()), equipped > 1);
    Show(ObjectOf(upgradeButton.get()), equipped < maxLevel);
    SetBarLength(equippedProgressBar.get(), stepLength * float(equipped), progressBarSize.y);
    SetBarLength(availableProgressBar.get(), stepLength * float(available), progressBarSize.y);
    // A bought level that is not equipped costs nothing to put back on.
    if (equipped == available && equipped < maxLevel) {
        price = GameManager::GetUpgradePrice(car, index, equipped + 1);
        if (Text* t = priceText.get()) t->SetText(std::to_string(price));
        Show(ObjectOf(priceText.get()), true);
    } else {
        price = 0;
        Show(ObjectOf(priceText.get()), false);
    }
    Show(upgradeBadge.get(), GameManager::CanUpgrade(car, index, available));
}

void UpgradeScript::UpgradeStep() {
    onUpgrade.Invoke();
    Refresh();
    Tutorial::Trigger();
}

void UpgradeScript::Upgrade() {
    CarScript* car = vehicle.get();
    if (!car) return;
    if (GameManager::IsUpgradeUnlocked(car->identifier, index)) {
        GameManager::UpgradeVehicle(car, index, false, std::nullopt);
        UpgradeStep();
    } else if (GameManager::GetEquippedUpgradeLevel(car->identifier, index) < maxLevel) {
        Ref<UpgradeScript> self(this);
        ShowUpgrageAlert(part, price, [self](int32_t coins, int32_t) {
            if (UpgradeScript* row = self.get()) row->BuyUpgrade(coins);
        });
        Tutorial::Trigger();
    }
    AudioManager::PlayClick();
}

void UpgradeScript::ShowUpgrageAlert(int32_t part, int32_t price, PurchaseAlert::Callback callback) {
    PurchaseAlert* alert = purchaseAlert.get();
    if (!alert) {
        Log::Error("UpgradeScript: no purchase alert to offer the upgrade in");
        return;
    }
    const std::string key = "vehicle.upgrade" + std::to_string(part);
    alert->Open(Localization::GetText(key), Localization::GetText(key + ".description"), price, 0, std::move(callback));
}

void UpgradeScript::BuyUpgrade(int32_t coins) {
    CarScript* car = vehicle.get();
    if (!car) return;
    Ref<UpgradeScript> self(this);
    Ref<CarScript> bought(car);
    const int32_t kind = index;
    auto purchase = [self, bought, kind](bool convert, const std::optional<std::string>& transaction) {
        CarScript* c = bought.get();
        if (!c || !GameManager::UpgradeVehicle(c, kind, convert, transaction)) return false;
        if (UpgradeScript* row = self.get()) {
            if (PurchaseAlert* alert = row->purchaseAlert.get()) alert->Hide(false);
            row->UpgradeStep();
        }
        return true;
    };
    if (ConverterScript* converter = converterScript.get()) {
        converter->Try(coins, CurrentWorld(), car->identifier, "upgrade", std::move(purchase));
    } else {
        // Without the converter the coins in hand are all there is to pay with.
        Log::Error("UpgradeScript: no converter to cover missing coins");
        purchase(false, std::nullopt);
    }
}

void UpgradeScript::Downgrade() {
    CarScript* car = vehicle.get();
    if (!car || !GameManager::DowngradeVehicle(car->identifier, index)) return;
    Refresh();
    AudioManager::PlayClick();
}

}  // namespace skarvel
