#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/core/Object.h"
#include "game/ghosts/GhostManager.h"
#include "game/ghosts/GhostVehicle.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"
#include "tests/game_ride/RideFixture.h"

namespace skarvel {
namespace {

using ridetest::RideFixture;

struct GhostReplayTest : RideFixture {};

float Distance2D(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(GhostReplayTest, ARecordedRideIsReplayedAlongTheRecordedPath) {
    RideOptions options;
    options.level = "forest01";
    options.pilot = RidePilot::Kind::Auto;
    std::string error;

    // First ride: where the chassis was after every recorded step.
    std::map<int64_t, Vector3> recorded;
    LevelManager* first = RideRunner::Begin(options, &error);
    ASSERT_NE(first, nullptr) << error;
    RideResult r1 = RideRunner::Finish(first, options, [&] {
        auto* rec = FindObjectOfType<GhostVehicleRecorder>(true);
        if (rec && rec->isActiveAndEnabled() && rec->frame > 0) recorded[rec->frame] = rec->position();
    });
    ASSERT_EQ(r1.reason, "finish");
    std::shared_ptr<GhostFile> ghost = GhostManager::GetGhost("forest01");
    ASSERT_TRUE(ghost);
    auto metadata = GhostManager::GetMetadata("forest01");
    ASSERT_TRUE(metadata && metadata->personalBest);
    EXPECT_EQ(metadata->ride, r1.uuid);

    // Decode the samples: the pose at the end of each one and the step it ends at.
    struct Point { int64_t end; GhostPosition pose; };
    std::vector<Point> points;
    GhostPosition pose{ghost->OriginX, ghost->OriginY, ghost->OriginR};
    int64_t end = 0;
    GhostFile copy = *ghost;
    while (auto s = copy.Get()) {
        end += (*s)[0];
        pose += GhostPosition{(*s)[1], (*s)[2], (*s)[3]};
        points.push_back({end, pose});
    }
    ASSERT_GT(points.size(), 100u);
    // Every recorded step is covered by the samples.
    EXPECT_GE(end, recorded.rbegin()->first - 127);
    // The recorder reads the pose at the start of a step, which is where the previous step left it.
    float worstRecording = 0;
    for (auto& p : points)
        if (auto it = recorded.find(p.end - 1); it != recorded.end())
            worstRecording = std::max(worstRecording, Distance2D(p.pose.position(), it->second));
    EXPECT_LT(worstRecording, 0.02f);  // hundredths, truncated

    // Second ride: the stored ghost replays beside the player.
    Engine::Reset();
    std::map<int64_t, Vector3> replayed;
    LevelManager* second = RideRunner::Begin(options, &error);
    ASSERT_NE(second, nullptr) << error;
    Object* ghostObject = Object::Find("Ghost");
    ASSERT_NE(ghostObject, nullptr);
    EXPECT_EQ(ghostObject->layer, GhostVehicle::GhostLayer);
    RideRunner::Finish(second, options, [&] {
        auto* player = ghostObject->GetComponent<GhostVehiclePlayer>();
        if (player && player->isActiveAndEnabled() && player->frame > 0) replayed[player->frame] = player->position();
    });
    EXPECT_TRUE(second->ghostRaced());
    // A sample is taken one step after the previous one ended; the chassis is then at the
    // sample's end pose plus one step of its motion.
    float worstReplay = 0;
    int64_t previousEnd = 0;
    size_t checked = 0;
    for (auto& p : points) {
        int64_t taken = previousEnd + 1;
        int64_t frames = p.end - previousEnd;
        previousEnd = p.end;
        auto it = replayed.find(taken);
        auto rec = recorded.find(p.end - 1);
        if (it == replayed.end() || rec == recorded.end() || frames <= 0) continue;
        ++checked;
        worstReplay = std::max(worstReplay, Distance2D(it->second, p.pose.position()));
    }
    EXPECT_GT(checked, points.size() / 2);
    // At most one step of lead: the car covers about a fifth of a unit per step at its fastest.
    EXPECT_LT(worstReplay, 0.3f);
}

}  // namespace
}  // namespace skarvel
