#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/core/Construction.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "game/ride/CoinSpawner.h"
#include "game/ride/CollectableScript.h"
#include "game/ride/LevelManager.h"
#include "tests/game_ride/RideFixture.h"

using namespace skarvel;

namespace {

struct CoinSpawnerTest : ridetest::RideFixture {
    CoinScript* gold = nullptr;
    CoinScript* silver = nullptr;
    CoinScript* bronze = nullptr;

    void SetUp() override {
        RideFixture::SetUp();
        gold = Coin("Gold");
        silver = Coin("Silver");
        bronze = Coin("Bronze");
    }
    static CoinScript* Coin(const char* name) {
        Object* t = Object::CreateTemplate(name);
        return t->AddComponent<CoinScript>();
    }
    static CoinGroup* Group(Transform* parent, float x, int slots) {
        Object* g = Object::Create("group", parent);
        auto* group = g->AddComponent<CoinGroup>();
        for (int i = 0; i < slots; ++i) {
            Object* s = Object::Create("slot", &g->transform());
            s->transform().SetPosition({x + float(i) * 0.0f, 1, 0});
            s->AddComponent<CoinPlaceholder>();
        }
        return group;
    }
    // The coin values in slot order (0 for an empty slot).
    static std::vector<int> Values(const CoinGroup* g) {
        std::vector<int> out;
        for (CoinPlaceholder* p : g->slots()) {
            CoinScript* c = p->transform().childCount() ? p->transform().GetChild(0)->object()->GetComponent<CoinScript>()
                                                         : nullptr;
            out.push_back(c ? c->value : 0);
        }
        return out;
    }
};

TEST_F(CoinSpawnerTest, GroupFillsFromTheLastSlotKeepingABronzeForEachRemainingSlot) {
    struct Case {
        int slots;
        int value;
        std::vector<int> coins;
        int left;
    };
    const Case cases[] = {
        {3, 1200, {100, 500, 500}, 100},
        {4, 230, {50, 50, 50, 50}, 30},
        {5, 3000, {500, 500, 500, 500, 500}, 500},
        {3, 40, {0, 0, 0}, 40},  // below a bronze coin nothing is placed
        {2, 160, {50, 100}, 10},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        gold = Coin("Gold");
        silver = Coin("Silver");
        bronze = Coin("Bronze");
        CoinGroup* g = Group(nullptr, 0, c.slots);
        EXPECT_EQ(g->Spawn(nullptr, gold, silver, bronze, c.value), c.left) << c.slots << " slots, " << c.value;
        EXPECT_EQ(Values(g), c.coins) << c.slots << " slots, " << c.value;
    }
}

TEST_F(CoinSpawnerTest, CoinTakesTheTemplateNameWithItsValueAndItsController) {
    Object* slot = Object::Create("slot");
    slot->transform().SetPosition({4, 2, 0});
    auto* p = slot->AddComponent<CoinPlaceholder>();
    Object* lm = Object::CreateTemplate("lm");
    auto* manager = lm->AddComponent<LevelManager>();  // a template: its hooks never run
    CoinScript* coin = p->Spawn(manager, gold, 500);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->object()->name, "Gold 500");
    EXPECT_EQ(coin->value, 500);
    EXPECT_EQ(coin->levelManager.get(), manager);
    EXPECT_EQ(coin->transform().parent(), &slot->transform());
    EXPECT_EQ(coin->transform().position(), (Vector3{4, 2, 0}));
}

TEST_F(CoinSpawnerTest, SharesFollowTheRisingLineAndTheLastGroupWarnsAboutWhatItCouldNotPlace) {
    EXPECT_FLOAT_EQ(CoinSpawner::Area(0, 0.25f, 0.5f, 0.75f), 0.5f * 0.25f + 0.5f * 0.5f * 0.5f);
    EXPECT_EQ(CoinSpawner::Value(3000, 0, 0.25f, 0.5f, 0.75f, 0.75f), 1000);

    // A level from x 0 to x 100 (150 m); a group at the start and one at the middle.
    LevelManager* manager = nullptr;
    {
        ConstructionScope wake;  // the controller wakes with its finish in place
        Object* lmObject = Object::Create("LevelManager");
        manager = lmObject->AddComponent<LevelManager>();
        Object* finish = Object::Create("Finish", &lmObject->transform());
        finish->transform().SetPosition({100, 0, 0});
    }

    Object* spawnerObject = Object::Create("Coins");
    auto* spawner = spawnerObject->AddComponent<CoinSpawner>();
    spawner->goldCoinTemplate = Ref<CoinScript>(gold);
    spawner->silverCoinTemplate = Ref<CoinScript>(silver);
    spawner->bronzeCoinTemplate = Ref<CoinScript>(bronze);
    CoinGroup* first = Group(&spawnerObject->transform(), 0, 40);
    CoinGroup* second = Group(&spawnerObject->transform(), 50, 1);
    EXPECT_FLOAT_EQ(first->position(), 0.0f);
    EXPECT_FLOAT_EQ(second->position(), 50.0f);

    ASSERT_FLOAT_EQ(manager->Length(), 150.0f);
    EXPECT_FLOAT_EQ(CoinSpawner::X(manager, second), 0.5f);

    Log::Capture log;
    spawner->Spawn(manager, 3000);
    int firstTotal = 0;
    for (int v : Values(first)) firstTotal += v;
    EXPECT_EQ(firstTotal, 1000);  // a third of the value
    // The second group's share is 2000 for one slot: a gold coin, 1500 it could not place.
    EXPECT_EQ(Values(second), std::vector<int>{500});
    EXPECT_TRUE(log.Contains("Unable to spawn 1500 coins!"));
}

}  // namespace
