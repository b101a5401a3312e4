// Every wheeled vehicle of the garage: its wheels sit clear of its body at rest, and full throttle
// on flat ground drives it forward without rearing over at every upgrade level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"
#include "game/vehicles/RustyScript.h"
#include "tests/game_ride/RideFixture.h"

using namespace skarvel;

namespace {

const char* const kWheeled[] = {"rusty", "bike", "truck", "buggy"};

float SegmentDistance(Vector2 p, Vector2 a, Vector2 b) {
    const Vector2 ab{b.x - a.x, b.y - a.y};
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = p.x - (a.x + ab.x * t), dy = p.y - (a.y + ab.y * t);
    return std::sqrt(dx * dx + dy * dy);
}

// How far the wheel's rim is from the body's outline (negative: they overlap).
float Clearance(Object* wheel, Object* body) {
    auto* circle = wheel->GetComponent<CircleCollider2D>();
    auto* poly = body->GetComponent<PolygonCollider2D>();
    if (!circle || !poly) return -1.0f;
    const Vector3 c3 = wheel->transform().position();
    const Vector2 centre{c3.x, c3.y};
    float nearest = 1e9f;
    for (const auto& path : poly->paths())
        for (size_t i = 0; i < path.size(); ++i) {
            const Vector3 a = body->transform().TransformPoint({path[i].x, path[i].y, 0});
            const Vector3 b = body->transform().TransformPoint({path[(i + 1) % path.size()].x, path[(i + 1) % path.size()].y, 0});
            nearest = std::min(nearest, SegmentDistance(centre, {a.x, a.y}, {b.x, b.y}));
        }
    return nearest - circle->radius();
}

struct VehicleHandling : ridetest::RideFixture {
    LevelManager* Begin(const std::string& vehicle, RidePilot::Kind pilot, int upgrade) {
        Engine::Reset();
        RideOptions o;
        o.level = "test_flat";
        o.vehicle = vehicle;
        o.pilot = pilot;
        o.upgrades = std::array<int32_t, 4>{upgrade, upgrade, upgrade, upgrade};
        std::string error;
        LevelManager* m = RideRunner::Begin(o, &error);
        EXPECT_NE(m, nullptr) << vehicle << ": " << error;
        return m;
    }
};

TEST_F(VehicleHandling, WheelsRestClearOfTheBody) {
    for (const char* id : kWheeled)
        for (int upgrade : {1, 11}) {
            LevelManager* m = Begin(id, RidePilot::Kind::Idle, upgrade);
            if (!m) continue;
            auto* car = dynamic_cast<RustyScript*>(m->carScript.get());
            ASSERT_NE(car, nullptr) << id;
            // Settled on its springs.
            for (int i = 0; i < 100; ++i) Engine::Frame(0.02);
            for (Object* wheel : {car->frontWheel.get(), car->rearWheel.get()}) {
                ASSERT_NE(wheel, nullptr) << id;
                EXPECT_GT(Clearance(wheel, car->chassis.get()), 0.03f)
                    << id << " upgrade " << upgrade << ": " << wheel->name << " touches the body";
            }
        }
}

TEST_F(VehicleHandling, FullThrottleOnFlatGroundDrivesAtEveryUpgradeLevel) {
    for (const char* id : kWheeled)
        for (int upgrade = 1; upgrade <= 11; ++upgrade) {
            LevelManager* m = Begin(id, RidePilot::Kind::FullThrottle, upgrade);
            if (!m) continue;
            auto* car = dynamic_cast<RustyScript*>(m->carScript.get());
            ASSERT_NE(car, nullptr) << id;
            Ref<Rigidbody2D> body(car->chassisBody());
            const float startX = body->position().x;
            float steepest = 0.0f;
            for (int i = 0; i < 750 && m->playing; ++i) {
                Engine::Frame(0.02);
                if (Rigidbody2D* b = body.get()) steepest = std::max(steepest, std::fabs(b->rotation()));
            }
            const std::string what = std::string(id) + " upgrade " + std::to_string(upgrade);
            EXPECT_FALSE(car->driverDown) << what << ": the driver fell";
            EXPECT_LT(steepest, 35.0f) << what << ": reared up";
            EXPECT_GT(body->position().x - startX, 100.0f) << what << ": did not get going";
        }
}

}  // namespace
