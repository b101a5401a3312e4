// One upgrade row: its bars, price, buttons and badge for the equipped and bought levels, and
// what upgrading and stepping down do to the player's profile.
#include <algorithm>

#include "GarageFixture.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/core/GameSettings.h"
#include "game/localization/Localization.h"
#include "game/menus/PurchaseKit.h"
#include "game/menus/UpgradeScript.h"

namespace skarvel::garagetest {
namespace {

// Build wires a row to a selected vehicle, and the tests then set coins and levels in GameManager
// and call Init or Refresh before reading the row. The profile and the row are checked separately,
// since changing the one does not by itself redraw the other.
class UpgradeRow : public GarageTest {
protected:
    UpgradeScript* row = nullptr;
    Object* vehicle = nullptr;
    int upgrades = 0;  // onUpgrade calls

    // A row for kind `index` of a vehicle priced 800 coins (upgrade base 8 with the shipped
    // divider), whose bars are 660 long: 60 per level of 11.
    void Build(int32_t index = 0, bool withConverter = true, bool active = true) {
        vehicle = Car("car", 800);
        // Index 3 maps to part 4, the one place where index and part differ, so a row built with 3
        // shows which of the two is used.
        vehicle->GetComponent<CarScript>()->upgradeParts = {0, 1, 2, 4};
        // The selection has to be made before Init, which takes its vehicle from GameManager.
        GameManager::SelectVehicle(vehicle);
        MakeCanvas();
        {
            ConstructionScope scope;
            Object* o = Box("row", canvas, {1400, 130});
            row = o->AddComponent<UpgradeScript>();
            row->index = index;
            row->upgradeButton = Ref<Button>(Box("upgradeButton", o, {120, 110})->AddComponent<Button>());
            row->downgradeButton = Ref<Button>(Box("downgradeButton", o, {120, 110})->AddComponent<Button>());
            row->upgradeBadge = Ref<Object>(Box("upgradeBadge", o, {60, 60}));
            row->titleText = Ref<Text>(Box("titleText", o, {300, 90})->AddComponent<Text>());
            row->priceText = Ref<Text>(Box("priceText", o, {150, 80})->AddComponent<Text>());
            for (auto* bar : {&row->availableProgressBar, &row->equippedProgressBar}) {
                Object* b = Box("bar", o, {660, 32});
                // A pivot on the left edge keeps that end fixed, so a change of width moves the
                // right end alone.
                b->GetComponent<RectTransform>()->SetPivot({0, 0.5f});
                *bar = Ref<UiImage>(b->AddComponent<UiImage>());
            }
            row->purchaseAlert = Ref<PurchaseAlert>(o->AddComponent<PurchaseAlert>());
            if (withConverter) row->converterScript = Ref<ConverterScript>(o->AddComponent<ConverterScript>());
            row->onUpgrade.AddListener([this] { ++upgrades; });
            // Switched off inside the scope, the row has not been active by the time the test
            // calls Init.
            if (!active) o->SetActive(false);
        }
        Frames(1);
    }
    // Writes the profile only; the row shows the new levels after the next Init or Refresh.
    void Levels(int32_t equipped, int32_t available) {
        GameManager::SetAvailableUpgradeLevel("car", row->index, available);
        GameManager::SetUpgradeLevel("car", row->index, equipped, false);
    }
    int32_t Equipped() const { return GameManager::GetEquippedUpgradeLevel("car", row->index); }
    int32_t Available() const { return GameManager::GetAvailableUpgradeLevel("car", row->index); }
    static float Length(const Ref<UiImage>& bar) { return bar->GetComponent<RectTransform>()->rect().width; }
    // A missing component counts as not shown. This overload would hide the fixture's own Shown
    // for objects, which the badge check needs, hence the using line below.
    static bool Shown(Component* c) { return c && c->object()->activeSelf(); }
    using GarageTest::Shown;
};

TEST_F(UpgradeRow, InitTakesTheSelectedVehiclesPartAndTheBarsScale) {
    Build(3);
    GameManager::SetCoins(0);
    row->Init();
    EXPECT_EQ(row->vehicle.get(), vehicle->GetComponent<CarScript>());
    EXPECT_EQ(row->maxLevel, GameManager::settings()->upgradeMaxLevel);
    EXPECT_FLOAT_EQ(row->progressBarSize.x, 660);
    // 660 / 11 gives 60 units per level.
    EXPECT_FLOAT_EQ(row->stepLength, 660.0f / float(row->maxLevel));
    EXPECT_EQ(row->part, 4);
    // The title key is built on the part, 4, and not on the row's index, 3.
    EXPECT_EQ(row->titleText->text(), Localization::GetUppercasedText("vehicle.upgrade4"));
    // The title follows the language.
    const std::string before = row->titleText->text();
    // Picks a language other than the current one, so the text has to change, and it does so
    // without another Init or Refresh.
    Localization::SetLanguage(Localization::language() == "de" ? "fr" : "de");
    EXPECT_NE(row->titleText->text(), before);
    EXPECT_EQ(row->titleText->text(), Localization::GetUppercasedText("vehicle.upgrade4"));
}

TEST_F(UpgradeRow, ARowInitialisedBeforeItsPanelFirstShowsKeepsTheFullBarLength) {
    // The menu may initialise the rows before their panel has ever been active.
    Build(0, true, false);
    Levels(2, 3);
    row->Init();
    EXPECT_FLOAT_EQ(row->progressBarSize.x, 660);
    row->object()->SetActive(true);
    Frames(1);
    Levels(4, 5);
    // The first Init has already shortened the bars to their levels. The second must keep 660 as
    // the full length instead of measuring a shortened bar, or level 5 would come out below 5 * 60
    // = 300.
    row->Init();
    EXPECT_FLOAT_EQ(row->progressBarSize.x, 660);
    EXPECT_FLOAT_EQ(Length(row->availableProgressBar), 300);
}

TEST_F(UpgradeRow, ShowsTheLevelsThePriceAndTheButtonsThatApply) {
    Build();
    // The table and the 60 units per level below hold for a maximum of 11 only.
    ASSERT_EQ(GameManager::settings()->upgradeMaxLevel, 11);
    row->Init();
    struct Case {
        // A price is the base of 8 times the factor of the next level, such as 8 * 16 = 128. It is
        // 0 both when the next level is already bought and at the maximum, and the upgrade button
        // tells the two apart.
        int equipped, available;
        bool down, up;
        int price;  // 0: none shown
    } cases[] = {
        {1, 1, false, true, 8},    // level 2 at factor 1
        {3, 5, true, true, 0},     // level 4 is bought: putting it back on is free
        {5, 5, true, true, 128},   // level 6 at factor 16
        {10, 10, true, true, 400}, // level 11 at factor 50
        {11, 11, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.equipped) + "/" + std::to_string(c.available));
        Levels(c.equipped, c.available);
        row->Refresh();
        EXPECT_EQ(Shown(row->downgradeButton.get()), c.down);
        EXPECT_EQ(Shown(row->upgradeButton.get()), c.up);
        EXPECT_EQ(row->price, c.price);
        EXPECT_EQ(Shown(row->priceText.get()), c.price > 0);
        if (c.price > 0) {
            EXPECT_EQ(row->priceText->text(), std::to_string(c.price));
        }
        EXPECT_FLOAT_EQ(Length(row->equippedProgressBar), 60.0f * float(c.equipped));
        EXPECT_FLOAT_EQ(Length(row->availableProgressBar), 60.0f * float(c.available));
        // Drawing a level changes the bar's width and leaves its height alone.
        EXPECT_FLOAT_EQ(row->equippedProgressBar->GetComponent<RectTransform>()->rect().height, 32);
    }
}

TEST_F(UpgradeRow, TheBadgeShowsWhenTheNextLevelIsAffordable) {
    Build();
    link.config.coinsPerGem = 10;
    struct Case {
        // Level 6 costs 128 coins, so 127 is one short, while 28 coins and 10 gems at 10 coins
        // each make exactly 128. At level 11 there is no next level, whatever the player owns.
        int coins, gems, available;
        bool badge;
    } cases[] = {{128, 0, 5, true}, {127, 0, 5, false}, {28, 10, 5, true}, {10000, 0, 11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        GameManager::SetCoins(c.coins);
        GameManager::SetGems(c.gems);
        // Equal levels mean the next one has to be bought; with a higher bought level it would be
        // free.
        Levels(c.available, c.available);
        row->Init();
        EXPECT_EQ(Shown(row->upgradeBadge.get()), c.badge);
    }
}

TEST_F(UpgradeRow, UpgradingABoughtLevelPutsItBackOnForFree) {
    Build();
    GameManager::SetCoins(50);
    Levels(3, 5);
    row->Init();
    row->Upgrade();
    // Only the equipped level moves: no coins are spent, no purchase is sent, and the bar grows to
    // 4 * 60 = 240. Level 5 is bought as well, so there is still no price to show.
    EXPECT_EQ(Equipped(), 4);
    EXPECT_EQ(Available(), 5);
    EXPECT_EQ(GameManager::coins(), 50);
    EXPECT_EQ(upgrades, 1);
    EXPECT_TRUE(link.calls.empty());
    EXPECT_FLOAT_EQ(Length(row->equippedProgressBar), 240);
    EXPECT_FALSE(Shown(row->priceText.get()));
}

TEST_F(UpgradeRow, ABoughtUpgradeIsPaidInCoinsAndKeptInTheProfile) {
    Build(2);
    GameManager::SetCoins(1000);
    GameManager::SetGems(0);
    Levels(5, 5);
    row->Init();
    row->Upgrade();  // opens the purchase alert
    EXPECT_EQ(upgrades, 0);
    EXPECT_EQ(Equipped(), 5);
    // Upgrade has changed nothing so far; the level, the coins and the onUpgrade call come with
    // this step.
    row->BuyUpgrade(row->price);  // the alert's confirmation
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(GameManager::coins(), 1000 - 128);
    EXPECT_EQ(Equipped(), 6);
    EXPECT_EQ(Available(), 6);
    // The purchase is reported with the row's index 2, the new level 6 and the 128 coins paid.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"BuyUpgrade car 2 6 0 128"}));
    EXPECT_EQ(row->price, 8 * 23);  // the row now offers level 7

    // What a later start of the game finds in the profile file.
    Engine::Reset();
    // Read with a literal vehicle and index, because Equipped and Available go through `row`,
    // which belongs to the state before the reset.
    EXPECT_EQ(GameManager::coins(), 872);
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("car", 2), 6);
    EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("car", 2), 6);
}

TEST_F(UpgradeRow, WithoutTheCoinsNothingIsBought) {
    for (bool withConverter : {true, false}) {
        SCOPED_TRACE(withConverter);
        Engine::Reset();
        // The recorded calls and the counter live in the fixture, so the second pass has to clear
        // them itself.
        link.calls.clear();
        upgrades = 0;
        Log::Capture log;
        Build(1, withConverter);
        // One coin short of the 128 for level 6, with no gems to make up for it.
        GameManager::SetCoins(127);
        GameManager::SetGems(0);
        Levels(5, 5);
        row->Init();
        row->Upgrade();
        // The purchase is also tried directly, so BuyUpgrade has to refuse by itself and not rely
        // on Upgrade having checked the coins.
        row->BuyUpgrade(row->price);
        EXPECT_EQ(GameManager::coins(), 127);
        EXPECT_EQ(Equipped(), 5);
        EXPECT_EQ(Available(), 5);
        EXPECT_EQ(upgrades, 0);
        EXPECT_TRUE(link.calls.empty());
        EXPECT_EQ(Shown(row->priceText.get()), true);
        // With a converter its offer is what comes next (no dialog in this scene to show it).
        EXPECT_EQ(log.Contains("no converter to cover missing coins"), !withConverter) << "a row without its converter says so";
    }
}

TEST_F(UpgradeRow, SteppingDownStopsAtLevelOne) {
    Build();
    Levels(2, 4);
    row->Init();
    auto clicks = [](const Log::Capture& log) {
        // The click is recognised by its log line. A new capture for each step down starts the
        // count from zero.
        return std::count_if(log.lines().begin(), log.lines().end(), [](auto& l) { return l.text == "PlayClick"; });
    };
    {
        Log::Capture log;
        row->Downgrade();
        EXPECT_EQ(clicks(log), 1);
    }
    EXPECT_EQ(Equipped(), 1);
    // Stepping down lowers the equipped level and leaves the bought one, which is why the way back
    // up costs nothing.
    EXPECT_EQ(Available(), 4);
    EXPECT_FALSE(Shown(row->downgradeButton.get()));
    EXPECT_FLOAT_EQ(Length(row->equippedProgressBar), 60);
    {
        Log::Capture log;
        row->Downgrade();
        EXPECT_EQ(clicks(log), 0) << "nothing happens at level 1, not even the click";
    }
    EXPECT_EQ(Equipped(), 1);
    // And the way back up is free up to the bought level.
    GameManager::SetCoins(0);
    // Three steps lead from level 1 to 4 with no coins at all. The counter ends at 3, so the steps
    // down did not raise onUpgrade.
    for (int i = 0; i < 3; ++i) row->Upgrade();
    EXPECT_EQ(Equipped(), 4);
    EXPECT_EQ(upgrades, 3);
}

}  // namespace
}  // namespace skarvel::garagetest
