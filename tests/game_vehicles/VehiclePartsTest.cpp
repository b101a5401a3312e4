/*
 * Checks the small scripts on a vehicle one at a time: springs and axles that point at their
 * wheel, a shaking part, headlights that zones switch and knocks break, and the shadow blob.
 * Pointing and shaking are driven by Engine::Frame, while the trigger and collision handlers are
 * called directly, so no physics contact has to be staged. The parts turn radians into degrees
 * with 57.32 and not 57.29578, so the expected angles carry that ratio. Picture drawing and the
 * shadow setting outlive a test, and the fixture puts both back.
 */
#include <gtest/gtest.h>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/platform/QualitySettings.h"
#include "engine/render/Projector.h"
#include "game/vehicles/AxleScript.h"
#include "game/vehicles/BlobShadowProjector.h"
#include "game/vehicles/HeadlightsOnOff.h"
#include "game/vehicles/Lights.h"
#include "game/vehicles/PartPointing.h"
#include "game/vehicles/RustyScript.h"
#include "game/vehicles/SuspensionScript.h"
#include "game/vehicles/VibratingPartScript.h"

namespace skarvel {
namespace {

class VehicleParts : public ::testing::Test {
protected:
    // The parts move as they would under a window.
    void SetUp() override {
        Engine::Reset();
        Engine::SetPicturesDrawn(true);
    }
    void TearDown() override {
        Engine::SetPicturesDrawn(false);
        // The blob shadow test changes this setting and leaves it at Disable, which later tests
        // would otherwise inherit.
        QualitySettings::SetShadows(ShadowQuality::HardOnly);
    }
};

TEST_F(VehicleParts, SpringScalesWithItsLengthAndPointsFromWheelToMount) {
    // The length follows the ratio directly. When squeezed, the width grows by twice the
    // shortfall: 0.5 gives 1 + 2 * 0.5 = 2 and 0.9 gives 1.2. When stretched to 2 it only thins to
    // 0.75.
    struct Case {
        float ratio;
        Vector3 scale;
    } cases[] = {{1.0f, {1, 1, 1}}, {0.5f, {0.5f, 2, 1}}, {2.0f, {2, 0.75f, 1}}, {0.9f, {0.9f, 1.2f, 1}}};
    for (const Case& c : cases) {
        Engine::Reset();
        Object* wheel = Object::Create("wheel");
        wheel->transform().SetPosition({0, -1, 0});
        Object* spring = Object::Create("spring");
        auto* s = spring->AddComponent<SuspensionScript>();
        s->wheel = Ref<Object>(wheel);
        // The first frame fixes the reference length, here 1 from the origin to the wheel. The
        // wheel may move only after it, or the new distance would itself become the reference and
        // the ratio would stay 1.
        Engine::Frame(0.02);
        ASSERT_FLOAT_EQ(s->referenceDistance(), 1.0f);
        wheel->transform().SetPosition({0, -c.ratio, 0});
        Engine::Frame(0.02);
        Vector3 got = spring->transform().localScale();
        EXPECT_NEAR(got.x, c.scale.x, 1e-5f) << c.ratio;
        EXPECT_NEAR(got.y, c.scale.y, 1e-5f) << c.ratio;
        EXPECT_NEAR(got.z, c.scale.z, 1e-5f) << c.ratio;
        // The wheel straight below the mount: 90 degrees by the parts' own factor.
        EXPECT_NEAR(spring->transform().eulerAngles().z, 90.0f * 57.32f / 57.29578f, 1e-3f);
    }
}

TEST_F(VehicleParts, AxleKeepsItsTiltAndTurnsTowardsItsWheel) {
    // Zero degrees means that the target lies to the left, along -x, and the angle grows as it
    // swings down. Straight below gives 90 * 57.32 / 57.29578, about 90.04.
    EXPECT_FLOAT_EQ(PointingAngle({0, 0, 0}, {-1, 0, 0}), 0.0f);
    EXPECT_NEAR(PointingAngle({0, 0, 0}, {0, -1, 0}), 90.04f, 0.01f);
    Object* wheel = Object::Create("wheel");
    wheel->transform().SetPosition({-1, -1, 0});
    Object* axle = Object::Create("axle");
    // The script writes only the turn about z, so this tilt about y has to survive the frame.
    axle->transform().SetEulerAngles({0, 30, 0});
    axle->AddComponent<AxleScript>()->wheel = Ref<Object>(wheel);
    Engine::Frame(0.02);
    Vector3 e = axle->transform().eulerAngles();
    EXPECT_NEAR(e.y, 30.0f, 1e-3f);
    // The wheel lies as far down as left, which is 45 degrees, or about 45.02 with the parts'
    // factor.
    EXPECT_NEAR(e.z, 45.0f * 57.32f / 57.29578f, 1e-3f);
}

TEST_F(VehicleParts, VibratingPartStaysWithinItsLimitsAndKeepsItsOtherAngles) {
    Object* o = Object::Create("engine");
    o->transform().SetLocalEulerAngles({10, 20, 0});
    auto* v = o->AddComponent<VibratingPartScript>();
    v->MinRotationLimit = -3;
    v->MaxRotationLimit = 3;
    // The limits are checked after every frame, since a single one could land inside them without
    // showing that they hold.
    for (int i = 0; i < 30; ++i) {
        Engine::Frame(0.02);
        EXPECT_GE(v->itemRotation().z, -3.0f);
        EXPECT_LE(v->itemRotation().z, 3.0f);
        EXPECT_FLOAT_EQ(v->itemRotation().x, 10.0f);
        EXPECT_FLOAT_EQ(v->itemRotation().y, 20.0f);
    }
}

TEST_F(VehicleParts, HeadlightZonesSwitchOncePerStay) {
    Object* car = Object::Create("car");
    auto* rusty = car->AddComponent<RustyScript>();
    Object* lamp = Object::Create("lamp", &car->transform());
    lamp->SetActive(false);
    // The lamp list belongs to the script on the car, while the collider sits on a child. A zone
    // therefore has to find its way from the touching part to the vehicle.
    rusty->vehicleLights.emplace_back(lamp);
    Object* body = Object::Create("body", &car->transform());
    auto* collider = body->AddComponent<BoxCollider2D>();
    Object* stranger = Object::Create("rock");
    auto* rock = stranger->AddComponent<BoxCollider2D>();

    auto* on = Object::Create("tunnel in")->AddComponent<HeadlightsOnOff>();
    auto* off = Object::Create("tunnel out")->AddComponent<HeadlightsOnOff>();
    off->turnLightsOn = false;
    Engine::Frame(0.02);

    on->OnTriggerEnter2D(rock);  // not a vehicle: nothing
    EXPECT_FALSE(on->lightsChanged());
    on->OnTriggerEnter2D(collider);
    EXPECT_TRUE(lamp->activeSelf());
    // Put out by hand so that a second switch during the same stay would show.
    lamp->SetActive(false);
    on->OnTriggerEnter2D(collider);  // still inside: nothing more
    EXPECT_FALSE(lamp->activeSelf());
    // Leaving arms the zone again, so the next entry lights the lamp.
    on->OnTriggerExit2D(collider);
    on->OnTriggerEnter2D(collider);
    EXPECT_TRUE(lamp->activeSelf());
    // The car has not left the first zone, but each zone keeps its own state, so this one still
    // acts.
    off->OnTriggerEnter2D(collider);
    EXPECT_FALSE(lamp->activeSelf());
}

TEST_F(VehicleParts, SmashedLightGoesForGoodOnTheFirstKnock) {
    Object* fx = Object::CreateTemplate("glass");
    Object* light = Object::Create("headlight");
    Object* beam = Object::Create("beam", &light->transform());
    auto* l = light->AddComponent<Lights>();
    l->smashHeadlightFX = Ref<Object>(fx);
    light->transform().SetPosition({3, 1, 0});
    Engine::Frame(0.02);
    // These references turn false once their object is destroyed. After the next frame only they
    // may be asked, because the plain pointers no longer lead to a live object.
    Ref<Object> lightRef(light), beamRef(beam);
    Collision2D hit;
    l->OnCollisionEnter2D(hit);
    l->OnCollisionEnter2D(hit);  // a second contact in the same step
    EXPECT_TRUE(l->smashed());
    // The light goes dark within the call itself; the objects are destroyed only by the end of the
    // following frame.
    EXPECT_FALSE(beam->activeSelf());
    EXPECT_FALSE(light->activeSelf());
    Engine::Frame(0.02);
    EXPECT_FALSE(lightRef);
    EXPECT_FALSE(beamRef);
    int glass = 0;
    // Matched by the start of the name, so an instance whose name has something added to the
    // template's still counts.
    for (Object* o : SceneManager::GetActiveScene()->GetRootGameObjects())
        if (o->name.rfind("glass", 0) == 0) {
            ++glass;
            EXPECT_EQ(o->transform().position(), Vector3(3, 1, 0));
        }
    // Two contacts, one burst: the smashed state has to stop the second from spawning another.
    EXPECT_EQ(glass, 1);
}

TEST_F(VehicleParts, BlobShadowOnlyWithoutRealTimeShadows) {
    for (ShadowQuality q : {ShadowQuality::HardOnly, ShadowQuality::Disable}) {
        Engine::Reset();
        QualitySettings::SetShadows(q);
        // A template keeps the script from starting until Instantiate, by which time the material
        // and angle are set. The projector is then expected at once, with no frame run.
        Object* car = Object::CreateTemplate("car");
        auto* blob = car->AddComponent<BlobShadowProjector>();
        blob->material = Ref<Material>(Material::Create("Projector/BlobShadow"));
        blob->fieldOfView = 40;
        Object* live = Instantiate(car);
        auto* p = live->GetComponent<Projector>();
        if (q != ShadowQuality::Disable) {
            EXPECT_EQ(p, nullptr);
            // With real-time shadows on, the script adds nothing and switches itself off.
            EXPECT_FALSE(live->GetComponent<BlobShadowProjector>()->enabled());
            continue;
        }
        ASSERT_NE(p, nullptr);
        // -1025 has every bit set except bit 10, so all layers are ignored but layer 10.
        EXPECT_EQ(p->ignoreLayers, -1025);
        EXPECT_TRUE(p->Affects(10));
        EXPECT_FALSE(p->Affects(0));
        EXPECT_FLOAT_EQ(p->nearClipPlane, 1.5f);
        EXPECT_FLOAT_EQ(p->farClipPlane, 5.0f);
        EXPECT_FLOAT_EQ(p->fieldOfView, 40.0f);
    }
    // Without a material there is nothing to project.
    QualitySettings::SetShadows(ShadowQuality::Disable);
    // Made live directly, so the script starts before it could be given a material.
    Object* bare = Object::Create("bare");
    bare->AddComponent<BlobShadowProjector>();
    EXPECT_EQ(bare->GetComponent<Projector>(), nullptr);
}

}  // namespace
}  // namespace skarvel
