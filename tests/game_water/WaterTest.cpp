// Pools: what floats and what sinks, the drag inside, the splashes and the pool's mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Object.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "game/ride/LevelManager.h"
#include "engine/physics/AreaEffector2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/water/WaterSplashFX.h"
#include "tests/game_water/WaterFixture.h"

namespace skarvel {
namespace {

struct Water : watertest::WaterFixture {
    // A splash template: the effect with one particle system.
    static Object* SplashTemplate(float lifetime = 10.0f) {
        Object* t = Object::CreateTemplate("splash");
        t->AddComponent<WaterSplashFX>()->timeTillDestroy = lifetime;
        t->AddComponent<ParticleSystem>();
        return t;
    }
    static size_t Splashes() { return FindObjectsOfType<WaterSplashFX>().size(); }
    // A body moving at a steady velocity: no gravity, and a pool without lift or drag.
    static Rigidbody2D* Coasting(Vector2 at, Vector2 velocity) {
        Rigidbody2D* box = Box(at, {0.5f, 0.5f}, 1);
        box->SetGravityScale(0);
        box->SetVelocity(velocity);
        return box;
    }
};

// The pool pushes each body up with its force magnitude whatever its depth, so the lift balances
// a body of mass force / g: a lighter one rises until it just leaves the water and bobs at the
// surface, a heavier one sinks at the speed where the drag makes up the difference.
TEST_F(Water, ABodyLighterThanTheLiftFloatsAtTheSurfaceAndAHeavierOneSinksAtTheDragSpeed) {
    const float force = 4.0f, drag = 0.75f, g = 9.81f;
    const float balance = force / g;
    Floor(-80.0f);
    Pool(-5, 5, 0, -80, force, drag);
    struct Case {
        float massFactor;
        bool floats;
    };
    for (Case c : {Case{0.8f, true}, Case{0.5f, true}, Case{1.25f, false}, Case{2.0f, false}}) {
        SCOPED_TRACE(c.massFactor);
        const float mass = balance * c.massFactor;
        Rigidbody2D* box = Box({0, -3}, {0.5f, 0.5f}, mass);
        if (c.floats) {
            Step(10);
            // Its bottom keeps crossing the surface: on average at it, never far under or above.
            float lowest = 1e9f, highest = -1e9f, sum = 0;
            const int n = 500;
            for (int i = 0; i < n; ++i) {
                Step(0.02f);
                const float bottom = box->position().y - 0.25f;
                lowest = std::min(lowest, bottom);
                highest = std::max(highest, bottom);
                sum += bottom;
            }
            EXPECT_LT(lowest, 0.0f);
            EXPECT_GT(highest, 0.0f);
            EXPECT_GT(lowest, -1.0f);
            EXPECT_LT(highest, 1.0f);
            EXPECT_NEAR(sum / n, 0.0f, 0.25f);
        } else {
            Step(6);
            const float expected = (mass * g - force) / (mass * drag);
            EXPECT_NEAR(-box->velocity().y, expected, expected * 0.03f);
        }
        Destroy(box->object());
        Step(0.02f);
    }
}

TEST_F(Water, TheAreaIsATriggerPushingStraightUpWithDrag) {
    WaterScript* w = Pool(0, 4, 1, -2, 0.15f, 0.75f);
    auto* box = w->GetComponent<BoxCollider2D>();
    auto* effector = w->GetComponent<AreaEffector2D>();
    ASSERT_NE(effector, nullptr);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_TRUE(box->usedByEffector());
    EXPECT_FALSE(effector->useColliderMask);
    EXPECT_FLOAT_EQ(effector->forceAngle, 90.0f);
    EXPECT_FLOAT_EQ(effector->forceMagnitude, 0.15f);
    EXPECT_FLOAT_EQ(effector->drag, 0.75f);
    EXPECT_EQ(effector->forceTarget, EffectorForceTarget2D::Collider);
}

TEST_F(Water, TheMeshIsTheSurfaceInDepthAndTheFrontFace) {
    WaterMeshData m = WaterScript::BuildMesh({-1, -1, 2, 1}, 2.1f);
    ASSERT_EQ(m.vertices.size(), 8u);
    const std::vector<Vector3> expected{{-1, 0, 1.05f}, {-1, 0, -1.05f}, {1, 0, 1.05f},  {1, 0, -1.05f},
                                        {-1, 0, -1.05f}, {-1, -1, -1.05f}, {1, 0, -1.05f}, {1, -1, -1.05f}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(m.vertices[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(m.vertices[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(m.vertices[i].z, expected[i].z) << i;
    }
    EXPECT_EQ(m.triangles, (std::vector<int>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
    // The surface takes the upper half of the picture, the front face the lower half.
    for (int i : {0, 1, 2, 3}) EXPECT_GE(m.uv[size_t(i)].y, 0.5f);
    for (int i : {5, 7}) EXPECT_EQ(m.uv[size_t(i)].y, 0.0f);
}

// Bodies driven through the surface at a set speed: a splash needs a squared speed of 5.
TEST_F(Water, OnlyAFastEntrySplashesAndOnlyOnceASecond) {
    struct Case {
        Vector2 velocity;
        size_t splashes;
    };
    for (Case c : {Case{{0, -1}, 0}, Case{{1, -1.9975f}, 0}, Case{{1, -2}, 1}, Case{{0, -8}, 1}}) {
        SCOPED_TRACE(c.velocity.y);
        Engine::Reset();
        Object* fx = SplashTemplate();
        Pool(-5, 5, 0, -4, 0, 0, fx);
        Step(1.1f);  // past the pool's first second
        Coasting({0, 0.3f}, c.velocity);
        Step(0.5f);
        EXPECT_EQ(Splashes(), c.splashes);
    }

    // Two bodies falling in within one second: one splash; a third well over a second later: another.
    Engine::Reset();
    Object* fx = SplashTemplate();
    Pool(-5, 5, 0, -4, 0.15f, 0.75f, fx);
    Step(1.1f);
    for (float x : {-2.0f, 2.0f}) Box({x, 3}, {0.5f, 0.5f}, 1);
    Step(1.0f);
    EXPECT_EQ(Splashes(), 1u);
    Step(0.5f);
    Box({0, 3}, {0.5f, 0.5f}, 1);
    Step(1.0f);
    EXPECT_EQ(Splashes(), 2u);
}

TEST_F(Water, TheSplashTakesTheImpactFromItsTurnAndThenDropsIt) {
    Object* fx = SplashTemplate(0.9f);
    WaterScript* w = Pool(-5, 5, 0.5f, -4, 0, 0, fx);
    Step(1.1f);
    struct Case {
        float speed;       // straight down
        float multiplier;  // squared speed, wrapped to 0..360 degrees, times 0.125, at most 15
    };
    float x = -4;
    for (Case c : {Case{std::sqrt(120.0f), 15.0f}, Case{20.0f, 5.0f}, Case{4.0f, 2.0f}}) {
        SCOPED_TRACE(c.speed);
        Rigidbody2D* box = Coasting({x, 0.8f + c.speed * 0.02f}, {0, -c.speed});
        WaterSplashFX* splash = nullptr;
        for (int i = 0; i < 50 && !splash; ++i) {
            Step(0.02f);
            for (WaterSplashFX* s : FindObjectsOfType<WaterSplashFX>()) splash = s;
        }
        ASSERT_NE(splash, nullptr);
        Step(0.02f);  // it reads its turn when it first runs
        EXPECT_NEAR(splash->particles()->main.startSpeedMultiplier, c.multiplier, 0.01f);
        EXPECT_NEAR(splash->transform().eulerAngles().y, 0.0f, 0.01f);
        // On the surface, where the body went in.
        EXPECT_NEAR(splash->transform().position().y, w->surfaceY(), 1e-4f);
        EXPECT_NEAR(splash->transform().position().x, x, 0.05f);
        Step(1.0f);  // the effect is gone after its time, and the pool may splash again
        EXPECT_TRUE(FindObjectsOfType<WaterSplashFX>().empty());
        Destroy(box->object());
        x += 3;
    }
}

// The splash sound goes through the ride controller's effect source, only for a pool on screen;
// a pool off screen still splashes.
TEST_F(Water, OnlyAPoolOnScreenPlaysItsSplashSound) {
    Object* camObj = Object::Create("Main Camera");
    camObj->tag = "MainCamera";
    camObj->AddComponent<Camera>()->fieldOfView = 40;
    camObj->transform().SetPosition({0, 0, -10});
    Object* audio = Object::Create("audio");
    auto* source = audio->AddComponent<AudioSource>();
    source->playOnAwake = false;
    // The controller is only a way to its source here: kept asleep, it runs no ride.
    Object* lm = Inactive("LevelManager");
    auto* manager = lm->AddComponent<LevelManager>();
    manager->sfxAudioSource = Ref<AudioSource>(source);
    AudioClip* clip = Resources::Load<AudioClip>("Audio/splash");
    ASSERT_NE(clip, nullptr);

    Object* fx = SplashTemplate();
    WaterScript* near = Pool(-3, 3, 0, -4, 0, 0, fx);
    WaterScript* far = Pool(200, 206, 0, -4, 0, 0, fx);
    for (WaterScript* w : {near, far}) {
        w->GetComponent<MeshRenderer>()->sharedMaterials = {Ref<Material>(Resources::Load<Material>("Materials/water"))};
        w->levelManager = Ref<LevelManager>(manager);
        w->sfx = Ref<AudioClip>(clip);
    }
    Step(1.1f);
    Coasting({203, 0.3f}, {0, -4});
    Step(0.3f);
    EXPECT_EQ(Splashes(), 1u);
    EXPECT_EQ(source->oneShotCount(), 0);
    Coasting({0, 0.3f}, {0, -4});
    Step(0.3f);
    EXPECT_EQ(Splashes(), 2u);
    EXPECT_EQ(source->oneShotCount(), 1);
    EXPECT_EQ(source->lastOneShot().clip.get(), clip);
    EXPECT_FLOAT_EQ(source->lastOneShot().volumeScale, 1.0f);
}

}  // namespace
}  // namespace skarvel
