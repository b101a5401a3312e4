// The ghost's wheels are drawn where its chassis carries them: while it replays and after it
// has stopped at the end of its recording.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/Object.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/ghosts/GhostVehicle.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"
#include "game/vehicles/CarScript.h"
#include "tests/game_ride/RideFixture.h"

namespace skarvel {
namespace {

struct GhostPose : ridetest::RideFixture {};

// Each wheel's place in the chassis's own frame.
std::map<std::string, Vector3> WheelsOnChassis(Object* vehicle) {
    CarScript* car = vehicle->GetComponent<CarScript>();
    Transform& chassis = car->chassis->transform();
    std::map<std::string, Vector3> out;
    for (Object* w : {car->rearWheel.get(), car->frontWheel.get()})
        if (w) out[w->name] = chassis.InverseTransformPoint(w->transform().position());
    return out;
}

TEST_F(GhostPose, WheelsStayOnTheirMountsThroughTheReplayAndWhenStopped) {
    RideOptions options;
    options.level = "forest01";
    options.pilot = RidePilot::Kind::Auto;
    std::string error;
    // The same ride on the same vehicle: where the wheels sit on the driven chassis.
    LevelManager* first = RideRunner::Begin(options, &error);
    ASSERT_NE(first, nullptr) << error;
    std::map<std::string, Vector3> driven;
    int frames = 0;
    RideRunner::Finish(first, options, [&] {
        if (++frames == 300) driven = WheelsOnChassis(first->carScript->object());
    });
    ASSERT_EQ(driven.size(), 2u);

    Engine::Reset();
    LevelManager* second = RideRunner::Begin(options, &error);
    ASSERT_NE(second, nullptr) << error;
    Object* ghost = Object::Find("Ghost");
    ASSERT_NE(ghost, nullptr);
    auto* player = ghost->GetComponent<GhostVehiclePlayer>();
    std::map<std::string, Vector3> atStop;
    float worst = 0;
    bool replaying = false;
    RideRunner::Finish(second, options, [&] {
        bool on = player->isActiveAndEnabled();
        if (on) {
            for (auto& [name, p] : WheelsOnChassis(ghost)) worst = std::max(worst, glm::length(p - driven[name]));
        } else if (replaying) {
            atStop = WheelsOnChassis(ghost);
        }
        replaying = on;
    });
    ASSERT_EQ(atStop.size(), 2u) << "the ghost never stopped";
    // Suspension travel (a wheel hanging in a jump) moves it a little, never across the chassis.
    EXPECT_LT(worst, 0.5f);
    for (int i = 0; i < 100; ++i) Engine::Frame(0.02);
    for (auto& [name, p] : WheelsOnChassis(ghost)) {
        EXPECT_LT(glm::length(p - atStop[name]), 1e-4f) << name << " moved after the ghost stopped";
        EXPECT_LT(glm::length(p - driven[name]), 0.5f) << name;
    }
}

}  // namespace
}  // namespace skarvel
