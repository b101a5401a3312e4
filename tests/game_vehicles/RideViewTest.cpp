// What the level camera shows during a real ride at screens of many shapes: the vehicle, the
// backgrounds behind it and the finish gate, checked by projecting their bounds into the view.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "game/ride/CameraScript.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"
#include "game/vehicles/CarScript.h"
#include "tests/game_ride/RideFixture.h"

namespace skarvel {
namespace {

using ridetest::RideFixture;

struct RideView : RideFixture {};

Bounds SpriteBounds(Object* root) {
    Bounds all;
    bool any = false;
    for (SpriteRenderer* r : root->GetComponentsInChildren<SpriteRenderer>()) {
        if (!r->isActiveAndEnabled()) continue;
        if (!any) all = r->bounds();
        else all.Encapsulate(r->bounds());
        any = true;
    }
    return all;
}

// Where the ray through a viewport corner meets the plane z = `z`.
Vector2 CornerAt(const Camera& cam, float vx, float vy, float z) {
    Vector3 a = cam.ViewportToWorldPoint({vx, vy, 1.0f});
    Vector3 b = cam.ViewportToWorldPoint({vx, vy, 2.0f});
    float t = (z - a.z) / (b.z - a.z);
    Vector3 p = a + (b - a) * t;
    return {p.x, p.y};
}

// Problems with the current view, empty when there are none.
std::string ViewFaults(const Camera& cam, Object* vehicle, bool checkVehicle) {
    std::ostringstream out;
    if (checkVehicle) {
        Bounds b = SpriteBounds(vehicle);
        for (int i = 0; i < 8; ++i) {
            Vector3 corner{(i & 1) ? b.max().x : b.min().x, (i & 2) ? b.max().y : b.min().y, (i & 4) ? b.max().z : b.min().z};
            Vector3 v = cam.WorldToViewportPoint(corner);
            if (v.z <= 0 || v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1)
                out << "vehicle corner at viewport (" << v.x << ", " << v.y << ", " << v.z << "); ";
        }
    }
    Object* sky = Object::Find("sky_texture");
    if (!sky) return "no sky";
    Bounds s = sky->GetComponent<Renderer>()->bounds();
    for (float vx : {0.0f, 1.0f})
        for (float vy : {0.0f, 1.0f}) {
            Vector2 p = CornerAt(cam, vx, vy, s.center.z);
            if (p.x < s.min().x || p.x > s.max().x || p.y < s.min().y || p.y > s.max().y)
                out << "sky misses corner (" << vx << ", " << vy << "); ";
        }
    // The near hills reach below the view, so no sky shows under them in a dip of the track.
    if (Object* near = Object::Find("near")) {
        Bounds n = near->GetComponent<Renderer>()->bounds();
        for (float vx : {0.0f, 1.0f}) {
            Vector2 p = CornerAt(cam, vx, 0.0f, n.center.z);
            if (p.x < n.min().x || p.x > n.max().x || p.y < n.min().y)
                out << "near hills end above bottom corner " << vx << "; ";
        }
    }
    return out.str();
}

TEST_F(RideView, VehicleAndBackgroundsStayInViewAtEveryScreenShape) {
    struct Case {
        int w, h;
    } cases[] = {{1080, 1920}, {900, 1200}, {1000, 1000}, {1024, 768}, {1920, 1080}, {2520, 1080}, {1920, 400}};
    // The backgrounds follow the camera as they would under a window.
    Engine::SetPicturesDrawn(true);
    struct Undo {
        ~Undo() { Engine::SetPicturesDrawn(false); }
    } undo;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Engine::Reset();
        UseFolders(dir / (std::to_string(c.w) + "x" + std::to_string(c.h)));
        Screen::SetSize(c.w, c.h);
        RideOptions options;
        options.level = "forest01";
        options.pilot = RidePilot::Kind::Auto;
        std::string error;
        LevelManager* m = RideRunner::Begin(options, &error);
        ASSERT_NE(m, nullptr) << error;
        Object* vehicle = m->carScript->object();
        auto* script = FindObjectOfType<CameraScript>();
        ASSERT_NE(script, nullptr);
        Camera* cam = script->GetComponent<Camera>();
        for (int i = 0; i < 400; ++i) {
            Engine::Frame(0.02);
            if (i == 1 || i % 50 == 49) {
                EXPECT_EQ(ViewFaults(*cam, vehicle, true), "") << "frame " << i;
            }
        }
        if (c.w == 1920 && c.h == 1080) {
            // Screens the placements were made for keep them exactly.
            Vector3 a = script->cameraPosA, b = script->cameraPosB;
            Vector3 expected = b + (b - a) * (1.0f - 16.0f / 9.0f);
            EXPECT_NEAR(glm::length(script->offset - expected), 0.0f, 1e-4f);
        }

        // At the finish the camera rises above it; the whole gate, banner and balloons, shows.
        int settled = 0;
        RideRunner::Finish(m, options, [&] {
            if (!script->finished || ++settled != 150) return;
            EXPECT_EQ(ViewFaults(*cam, vehicle, false), "");
            Object* gate = Object::Find("Finish Gate");
            ASSERT_NE(gate, nullptr);
            Bounds g = SpriteBounds(gate);
            Vector3 top = cam->WorldToViewportPoint({g.center.x, g.max().y, g.center.z});
            Vector3 foot = cam->WorldToViewportPoint({g.center.x, g.min().y, g.center.z});
            EXPECT_LT(top.y, 1.0f);
            EXPECT_GT(foot.y, 0.0f);
            EXPECT_GT(top.x, 0.0f);
            EXPECT_LT(top.x, 1.0f);
        });
        EXPECT_GE(settled, 150) << "the ride did not stay at the finish long enough to look";
    }
}

}  // namespace
}  // namespace skarvel
