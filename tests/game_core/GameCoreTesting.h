/*
 * Builds a small game around GameManager so that its rules can be tested without real content,
 * network or clock. SetUp points the folders at a scratch directory, installs the fakes and calls
 * Restart, which registers one world, its levels, a free car and the settings as resources.
 * GameManager then reaches the fakes through the global service hooks, and they write what they
 * were told into strings that tests compare whole. TearDown takes the hooks back, since the server
 * and the logs belong to the test object and end with it.
 */
#pragma once
// A game manager in a sandbox: its own data and config folders, settings and levels made in
// code, a test vehicle, and recording stand-ins for the server client, analytics and sign-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/services/AnalyticsService.h"
#include "engine/services/GamesSignInService.h"
#include "game/core/AndroidHelper.h"
#include "game/core/DateTimeExtenstions.h"
#include "game/core/GameManager.h"
#include "game/core/GameSettings.h"
#include "game/core/ServerLink.h"
#include "game/core/Utility.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::testing {

// Carries the catalogue fields of a vehicle, as every vehicle component does.
struct TestCar : Component {
    std::string identifier;
    int32_t price = 0;
    int32_t earlyAccessPrice = 0;
    int32_t priceGems = 0;
    std::string gameServicesUnlockAchievement;
    // A visitor sees the car only through these names, so a field added above must be listed here
    // as well or it stays unseen.
    template <class V> void Fields(V& v) {
        v("identifier", identifier);
        v("price", price);
        v("earlyAccessPrice", earlyAccessPrice);
        v("priceGems", priceGems);
        v("gameServicesUnlockAchievement", gameServicesUnlockAchievement);
    }
};

// Writes each purchase, ride and sign-in as one line of words separated by spaces. Tests compare
// entire lines, so changing the order or spacing breaks them.
struct FakeServer : ServerLink {
    RemoteConfiguration config;
    std::vector<std::string> calls;
    // Entries are not removed once answered, so the index of a purchase stays the same for the
    // whole test.
    std::vector<Completion> pending;  // vehicle purchases waiting for an answer
    nlohmann::ordered_json lastAuth;

    const RemoteConfiguration& remoteConfiguration() const override { return config; }
    void BuyLevel(const Level& level, const Price& price) override {
        calls.push_back("BuyLevel " + level.identifier + " " + std::to_string(price.Gems) + " " +
                        std::to_string(price.Coins));
    }
    // Does not answer by itself: the test calls the stored completion with true or false to play
    // the server's reply. A purchase without a completion is recorded but leaves nothing waiting.
    void BuyVehicle(const std::string& v, int32_t gems, int32_t coins, Completion cb) override {
        calls.push_back("BuyVehicle " + v + " " + std::to_string(gems) + " " + std::to_string(coins));
        if (cb) pending.push_back(cb);
    }
    // The completion is dropped, so an upgrade has to succeed without waiting for an answer.
    void BuyUpgrade(const std::string& v, int32_t upgrade, int32_t level, int32_t gems, int32_t coins,
                    Completion) override {
        calls.push_back("BuyUpgrade " + v + " " + std::to_string(upgrade) + " " + std::to_string(level) + " " +
                        std::to_string(gems) + " " + std::to_string(coins));
    }
    void SendRide(const RideReport& ride) override {
        calls.push_back("SendRide " + ride.world + " " + ride.level + " " + ride.vehicle + " " + ride.reason + " " +
                        std::to_string(ride.score.Distance) + " " + std::to_string(ride.coins));
    }
    // Keeps the whole object for exact comparison, and logs an empty code if the key is absent.
    void Auth(const nlohmann::ordered_json& auth) override {
        lastAuth = auth;
        calls.push_back("Auth " + auth.value("authCode", ""));
    }
    // Answers within the call and with no file, so every download comes back empty.
    void DownloadFile(const std::string&, FileCallback callback) override { callback(std::nullopt); }
};

// Logs item events into a vector it does not own, which must outlive it. Amounts and balances are
// cut to whole numbers.
struct FakeAnalytics : AnalyticsService {
    std::vector<std::string>* log;
    explicit FakeAnalytics(std::vector<std::string>* l) : log(l) {}
    void ItemAcquired(const ItemEvent& e) override {
        log->push_back("acquired " + e.context + " " + e.itemId + " " + std::to_string(int(e.amount)) + " " + e.itemType);
    }
    void ItemSpent(const ItemEvent& e) override {
        log->push_back("spent " + e.context + " " + e.itemId + " " + std::to_string(int(e.amount)) + " balance " +
                       std::to_string(int(e.balance)));
    }
    void LevelComplete(const std::string&) override {}
    void LevelFail(const std::string&) override {}
};

// A sign-in service driven by the test. SignIn only logs and stores the callback, so the test must
// set signedIn itself before calling it, as a real service would already report the new state by
// then.
struct FakeSignIn : GamesSignInService {
    bool available = true;
    bool signedIn = false;
    std::string code = "code-1";
    std::vector<std::string>* log;
    // Holds one callback, so a second SignIn replaces the first.
    std::function<void(bool)> pendingSignIn;
    explicit FakeSignIn(std::vector<std::string>* l) : log(l) {}
    bool IsAvailable() const override { return available; }
    void Initialize(bool, bool, const std::string&) override { log->push_back("initialize"); }
    bool IsSignedIn() const override { return signedIn; }
    void SignIn(bool silent, std::function<void(bool)> done) override {
        log->push_back(silent ? "sign-in silent" : "sign-in prompt");
        pendingSignIn = done;
    }
    std::string GetServerAuthCode() const override { return code; }
    // Replies before returning, with whatever code the test has set.
    void GetAnotherServerAuthCode(bool, std::function<void(std::string)> done) override { done(code); }
    void ReportProgress(const std::string& id, double progress) override {
        log->push_back("progress " + id + " " + std::to_string(int(progress)));
    }
};

// Fixture for the manager tests. The manager is a global, so isolation comes from resetting the
// engine and replacing each hook around every test.
class GameCoreTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    FakeServer server;
    std::vector<std::string> analytics;
    // In seconds since the epoch. The clock set in SetUp reads it at each call, so assigning to it
    // moves time at once.
    int64_t now = 1'700'000'000;
    // These pointers do not own their objects, which are registered as engine content. Restart
    // replaces them, so copies taken earlier must not be used after it.
    GameSettings* settings = nullptr;
    std::vector<Level*> levels;
    Object* freeCar = nullptr;

    void SetUp() override {
        dir = testkit::ScratchPath("gamecore");
        Folders::SetData((dir / "data").string());
        Folders::SetConfig((dir / "config").string());
        Folders::SetCache((dir / "cache").string());
        // Comes after the folders are set, so that preferences are read from the sandbox and not
        // from the user's own folder.
        Preferences::Reload();
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        GamesSignInService::SetCurrent(nullptr);
        AnalyticsService::SetCurrent(std::make_unique<FakeAnalytics>(&analytics));
        DateTimeExtenstions::SetClock([this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); });
        ServerLink::Set(&server);
        Restart();
    }

    void TearDown() override {
        // The engine goes first, while the server, clock and services are still in place for
        // anything its shutdown calls. The directory is removed last.
        Engine::Reset();
        ServerLink::Set(nullptr);
        DateTimeExtenstions::SetClock(nullptr);
        AnalyticsService::SetCurrent(nullptr);
        GamesSignInService::SetCurrent(nullptr);
        Settings::ClearOverrides();
        std::filesystem::remove_all(dir);
    }

    // As after the app was closed and opened again: a fresh engine with the content, the
    // same files. The manager is created by the next facade call.
    void Restart(std::vector<std::string> levelIds = {"A", "B", "C"}) {
        Engine::Reset();
        Preferences::Reload();
        auto world = std::make_unique<World>();
        world->identifier = "forest";
        world->gameServicesUnlockAchievement = "ach.forest";
        // Taken before the move below empties the unique_ptr, because each level has to refer to
        // this world.
        World* w = world.get();
        Resources::Add("Worlds/forest", std::move(world));
        auto s = std::make_unique<GameSettings>();
        levels.clear();
        for (auto& id : levelIds) {
            auto l = std::make_unique<Level>();
            l->identifier = id;
            l->name = "scene-" + id;
            l->label = id;
            l->world = Ref<World>(w);
            levels.push_back(l.get());
            // The order of the ids is the order of the levels, which decides the next and the last
            // one.
            s->levels.push_back(Ref<Level>(l.get()));
            Resources::Add("Levels/" + id, std::move(l));
        }
        freeCar = MakeCar("rusty", 800);
        freeCar->GetComponent<TestCar>()->gameServicesUnlockAchievement = "ach.rusty";
        s->freeVehicle = Ref<Object>(freeCar);
        settings = s.get();
        Resources::Add(GameSettings::file, std::move(s));
    }

    // Prices come in the order coins, gems, early access, so a car sold for gems passes 0 as its
    // coin price.
    Object* MakeCar(const std::string& id, int32_t price, int32_t priceGems = 0, int32_t earlyAccess = 0) {
        Object* t = Object::CreateTemplate(id);
        auto* car = t->AddComponent<TestCar>();
        car->identifier = id;
        car->price = price;
        car->priceGems = priceGems;
        car->earlyAccessPrice = earlyAccess;
        return t;
    }
    static TestCar* Car(Object* t) { return t->GetComponent<TestCar>(); }

    GameManagerImpl& gm() { return GameManager::instance(); }
    std::string dataFile() const { return (dir / "data" / "data").string(); }
    // Advances the engine by a 0.02 second step. The wall clock in now does not move with it.
    void Frame() { Engine::Frame(0.02); }
};

}  // namespace skarvel::testing
