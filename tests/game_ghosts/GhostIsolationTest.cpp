// Racing a ghost must leave the player's ride exactly as it is alone: the same seeded ride on a
// real level, bit for bit, with no ghost, with a ghost from the start and with one that appears
// part-way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsScene2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "game/core/VehicleDescriptor.h"
#include "game/ghosts/GhostManager.h"
#include "game/ghosts/GhostVehicle.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"
#include "game/vehicles/CarScript.h"
#include "tests/game_ride/RideFixture.h"

namespace skarvel {
namespace {

constexpr uint32_t kSeed = 4711;
constexpr int kTerrain = 10;

// Everything a ride leaves behind that a ghost could have changed, compared bit for bit.
struct Outcome {
    RideResult result;
    std::vector<float> bodies;  // pose and velocity of every body of the player's vehicle
    uint32_t nextRandom = 0;

    bool SameAs(const Outcome& o, std::string* why) const {
        const RideResult &a = result, &b = o.result;
        auto bits = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
        if (a.reason != b.reason) *why = "reason " + a.reason + " / " + b.reason;
        else if (!bits(a.time, b.time)) *why = "time " + std::to_string(a.time) + " / " + std::to_string(b.time);
        else if (!bits(a.meters, b.meters)) *why = "meters";
        else if (a.coins != b.coins) *why = "coins";
        else if (!bits(a.fuel, b.fuel)) *why = "fuel";
        else if (a.fixedSteps != b.fixedSteps) *why = "fixed steps";
        else if (bodies.size() != o.bodies.size() ||
                 std::memcmp(bodies.data(), o.bodies.data(), bodies.size() * sizeof(float)) != 0)
            *why = "the vehicle's final pose";
        else if (nextRandom != o.nextRandom) *why = "random numbers drawn";
        else return true;
        return false;
    }
};

struct GhostIsolationTest : ridetest::RideFixture {
    std::string otherRide;  // a ghost recorded from a ride other than the one compared

    void SetUp() override {
        RideFixture::SetUp();
        RideOptions o = Options(RidePilot::Kind::FullThrottle);
        Engine::Reset(EngineOptions{kSeed});
        LevelManager::ghostChoice() = {true, ""};
        std::string error;
        auto r = RideRunner::Run(o, &error);
        ASSERT_TRUE(r) << error;
        std::shared_ptr<GhostFile> ghost = GhostManager::GetGhost("forest01");
        ASSERT_TRUE(ghost && ghost->Valid());
        otherRide = (dir / "other.ghost").string();
        std::filesystem::copy_file(GhostManager::instance()->GhostPath("forest01"), otherRide);
    }
    void TearDown() override {
        LevelManager::ghostChoice() = {};
        RideFixture::TearDown();
    }

    static RideOptions Options(RidePilot::Kind pilot) {
        RideOptions o;
        o.level = "forest01";
        o.pilot = pilot;
        o.seed = kSeed;
        return o;
    }

    // The auto-pilot ride; `perFrame` sees the ride controller after every frame.
    static Outcome Ride(const LevelManager::GhostChoice& choice,
                        const std::function<void(LevelManager&)>& perFrame = {}) {
        RideOptions o = Options(RidePilot::Kind::Auto);
        Engine::Reset(EngineOptions{o.seed});
        LevelManager::ghostChoice() = choice;
        std::string error;
        LevelManager* m = RideRunner::Begin(o, &error);
        EXPECT_NE(m, nullptr) << error;
        Outcome out;
        if (!m) return out;
        Ref<LevelManager> ride(m);
        out.result = RideRunner::Finish(m, o, [&] {
            if (perFrame && ride) perFrame(*ride);
        });
        if (CarScript* car = m->carScript.get())
            for (Rigidbody2D* rb : car->object()->GetComponentsInChildren<Rigidbody2D>(true))
                for (float v : {rb->position().x, rb->position().y, rb->rotation(), rb->velocity().x, rb->velocity().y,
                                rb->angularVelocity()})
                    out.bodies.push_back(v);
        out.nextRandom = Random::NextUInt();
        return out;
    }
};

// How the ghost got on with its own ride: far from the player at times, on the ground at times.
struct GhostWatch {
    float farthest = 0;
    bool onGround = false;
    void Look(const LevelManager& m, const GhostVehiclePlayer* ghost) {
        if (!ghost || !ghost->isActiveAndEnabled() || !m.carScript) return;
        Vector3 g = ghost->position(), p = m.carScript->chassis->transform().position();
        farthest = std::max(farthest, std::hypot(g.x - p.x, g.y - p.y));
        for (auto* wheel : ghost->object()->GetComponentsInChildren<CircleCollider2D>())
            onGround = onGround || wheel->IsTouchingLayers(1 << kTerrain);
    }
};

TEST_F(GhostIsolationTest, RacingAGhostLeavesTheRideBitForBitAsItIsAlone) {
    Outcome alone = Ride({true, ""});
    ASSERT_EQ(alone.result.reason, "finish");

    GhostWatch watch;
    bool apart = false;
    Outcome beside = Ride({false, otherRide}, [&](LevelManager& m) {
        auto* ghost = Object::Find("Ghost") ? Object::Find("Ghost")->GetComponent<GhostVehiclePlayer>() : nullptr;
        if (ghost && !apart) apart = !PhysicsScene2D::Of(*ghost->object()).isMain();
        watch.Look(m, ghost);
    });
    EXPECT_TRUE(apart);
    EXPECT_GT(watch.farthest, 1.0f);  // the ghost drove a ride of its own
    EXPECT_TRUE(watch.onGround);      // on the level's ground

    std::string why;
    EXPECT_TRUE(alone.SameAs(beside, &why)) << "differs in " << why;
}

TEST_F(GhostIsolationTest, AGhostThatAppearsPartWayChangesNothingEither) {
    Outcome alone = Ride({true, ""});
    ASSERT_EQ(alone.result.reason, "finish");

    // Spawned on top of the player's vehicle two seconds in, racing under way, and replaying at once
    // from the start of the level: the two share the road for a while.
    GhostVehiclePlayer* ghost = nullptr;
    Ref<Component> ghostRef;
    GhostWatch watch;
    Outcome late = Ride({true, ""}, [&](LevelManager& m) {
        if (!ghost && Time::time() >= 2.0f) {
            VehicleDescriptor* rusty = VehicleDescriptor::Load("rusty");
            ASSERT_TRUE(rusty && rusty->vehicleTemplate);
            Vector3 at = m.carScript->chassis->transform().position();
            ghost = GhostVehiclePlayer::Spawn(*rusty->vehicleTemplate, at, std::make_shared<GhostFile>(otherRide));
            ASSERT_NE(ghost, nullptr);
            ghostRef = ghost;
            ghost->SetEnabled(true);
        }
        watch.Look(m, static_cast<GhostVehiclePlayer*>(ghostRef.get()));
    });
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(watch.onGround);

    std::string why;
    EXPECT_TRUE(alone.SameAs(late, &why)) << "differs in " << why;
}

}  // namespace
}  // namespace skarvel
