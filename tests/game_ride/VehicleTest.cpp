#include <gtest/gtest.h>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collision2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/audio/AudioManager.h"
#include "game/vehicles/HeadCollisionScript.h"
#include "game/vehicles/RustyScript.h"
#include "tests/game_ride/RideFixture.h"

using namespace skarvel;

namespace {

struct VehicleTest : ridetest::RideFixture {
    // The free vehicle, spawned at `at` (in the air unless there is ground below).
    RustyScript* Spawn(Vector3 at = {0, 20, 0}) {
        Object* tmpl = Resources::Load<Object>("Vehicles/Templates/rusty");
        EXPECT_NE(tmpl, nullptr);
        if (!tmpl) return nullptr;
        Object* car = Instantiate(tmpl, at, Quaternion{1, 0, 0, 0});
        return car->GetComponent<RustyScript>();
    }
    // A flat static ground whose top is at y = 0.
    static void Ground() {
        Object* g = Object::Create("ground");
        g->layer = VehicleLayers::Terrain;
        g->transform().SetPosition({0, -1, 0});
        g->AddComponent<BoxCollider2D>()->SetSize({400, 2});
    }
    static void Steps(int n) { Engine::RunFrames(n, Time::fixedDeltaTime()); }
};

TEST_F(VehicleTest, UpgradeLevelsAreClampedAndGiveTheirFractions) {
    struct Case {
        std::array<int32_t, 4> levels, stored;
        float engine, suspension, tires, fwd;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 1, 1, 1}, 0, 0, 0, 0},
        {{11, 11, 11, 11}, {11, 11, 11, 11}, 1, 1, 1, 1},
        {{0, -4, 12, 6}, {1, 1, 11, 6}, 0, 0, 1, 0.5f},
        {{2, 3, 4, 99}, {2, 3, 4, 11}, 0.1f, 0.2f, 0.3f, 1},
    };
    for (const Case& c : cases) {
        Object* t = Object::CreateTemplate("car");  // a template: no physics set-up
        auto* car = t->AddComponent<RustyScript>();
        car->SetUpgradeLevels(c.levels[0], c.levels[1], c.levels[2], c.levels[3]);
        EXPECT_EQ(car->upgradeLevels, c.stored);
        EXPECT_FLOAT_EQ(car->engineFraction(), c.engine);
        EXPECT_FLOAT_EQ(car->suspensionFraction(), c.suspension);
        EXPECT_FLOAT_EQ(car->tiresFraction(), c.tires);
        EXPECT_FLOAT_EQ(car->fwdFraction(), c.fwd);
    }
}

TEST_F(VehicleTest, FuelEconomyPartChangesOnlyTheFuelRatioAndUnknownPartsNothing) {
    Object* t = Object::CreateTemplate("car");
    auto* car = t->AddComponent<RustyScript>();
    car->upgradeParts = {4, 7, 2, 3};
    car->maxFuelConsumptionRatio = 1.0f;
    car->minFuelConsumptionRatio = 0.5f;
    car->SetUpgradeLevels(11, 11, 6, 1);
    EXPECT_FLOAT_EQ(car->fuelRatio(), 0.5f);
    EXPECT_FLOAT_EQ(car->engineFraction(), 0.0f);
    EXPECT_FLOAT_EQ(car->suspensionFraction(), 0.0f);
    EXPECT_FLOAT_EQ(car->tiresFraction(), 0.5f);
}

TEST_F(VehicleTest, FuelBurnsOnlyOnceUnparkedIdleOrActiveAndNeverBelowZero) {
    Object* o = Object::Create("bare car");  // no parts: only the fuel logic runs
    auto* car = o->AddComponent<RustyScript>();
    Steps(50);
    EXPECT_FLOAT_EQ(car->remainingFuel, 1.0f);  // parked

    car->parked = false;  // a bare car has no wheels for the pedals to unpark
    car->go = true;
    Steps(50);  // one second with a pedal
    EXPECT_NEAR(car->remainingFuel, 1.0f - 0.04f, 1e-4f);

    car->go = false;
    Steps(50);  // one second idling
    EXPECT_NEAR(car->remainingFuel, 1.0f - 0.05f, 1e-4f);

    car->remainingFuel = 0.01f;
    car->stop = true;
    Steps(50);
    EXPECT_EQ(car->remainingFuel, 0.0f);
    EXPECT_TRUE(car->outOfFuel());
}

TEST_F(VehicleTest, NewVehicleStandsBrakedAndUnleashFreesTheWheels) {
    RustyScript* car = Spawn();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->axle(true), nullptr);
    ASSERT_NE(car->axle(false), nullptr);
    EXPECT_TRUE(car->axle(true)->useMotor());
    EXPECT_EQ(car->axle(true)->motor().motorSpeed, 0.0f);
    EXPECT_EQ(car->axle(true)->motor().maxMotorTorque, car->minMotorTorque);
    EXPECT_EQ(car->axle(false)->motor().maxMotorTorque, 10000.0f);
    EXPECT_TRUE(car->parked);
    car->Unleash();
    EXPECT_FALSE(car->axle(true)->useMotor());
    EXPECT_FALSE(car->axle(false)->useMotor());
    EXPECT_FALSE(car->parked);
}

TEST_F(VehicleTest, FrontDriveAtLevelOneHasNoTorqueAndASmallerFrontWheelSpinsFaster) {
    RustyScript* car = Spawn();
    ASSERT_NE(car, nullptr);
    auto* front = car->frontWheel->GetComponent<CircleCollider2D>();
    auto* rear = car->rearWheel->GetComponent<CircleCollider2D>();
    front->SetRadius(rear->radius() / 2);
    car->SetUpgradeLevels(1, 1, 1, 1);
    EXPECT_EQ(car->forwardMotor(true).torque, 0.0f);
    EXPECT_FLOAT_EQ(car->forwardMotor(false).speed, car->minMotorSpeed);
    EXPECT_FLOAT_EQ(car->forwardMotor(true).speed, 2 * car->minMotorSpeed);
    EXPECT_FLOAT_EQ(car->reverseMotor(true).speed, -2 * car->minMotorSpeed);

    car->SetUpgradeLevels(11, 1, 1, 11);
    EXPECT_FLOAT_EQ(car->forwardMotor(false).speed, -2500.0f);
    const float topTorque = car->minMotorTorque + car->deltaMotorTorque;  // the template's own range
    EXPECT_FLOAT_EQ(car->forwardMotor(false).torque, topTorque);
    EXPECT_FLOAT_EQ(car->forwardMotor(true).torque, topTorque);
}

TEST_F(VehicleTest, ReversePedalBrakesAboveOneUnitPerSecondAndReversesBelowOrPastMinusNinety) {
    Ground();
    RustyScript* car = Spawn({0, 1.0f, 0});
    ASSERT_NE(car, nullptr);
    Steps(60);  // settle on the ground
    ASSERT_TRUE(car->onGround());
    Rigidbody2D* body = car->chassisBody();

    struct Case {
        float vx, rotation;
        bool brakes;
    };
    const Case cases[] = {{1.5f, 0, true}, {0.5f, 0, false}, {1.5f, -100, false}, {-2.0f, 0, false}};
    for (const Case& c : cases) {
        body->SetRotation(c.rotation);
        body->SetVelocity({c.vx, 0});
        car->stop = true;
        Steps(1);
        const auto rearMotor = car->axle(false)->motor();
        const auto frontMotor = car->axle(true)->motor();
        if (c.brakes) {
            EXPECT_EQ(rearMotor.motorSpeed, 0.0f) << c.vx << " " << c.rotation;
            EXPECT_EQ(rearMotor.maxMotorTorque, 10000.0f);
            EXPECT_EQ(frontMotor.maxMotorTorque, car->brakeMotor(true).torque);
        } else {
            EXPECT_EQ(rearMotor.motorSpeed, car->reverseMotor(false).speed) << c.vx << " " << c.rotation;
            EXPECT_GT(rearMotor.motorSpeed, 0.0f);  // backwards
        }
        body->SetRotation(0);
        body->SetVelocity({0, 0});
        car->stop = false;
        Steps(10);
    }
}

// The vehicle's own parts never count as ground: only a real surface under a wheel does. The
// wheels stay clear of the chassis however hard the springs are, so they never rub on it either.
TEST_F(VehicleTest, DroppedVehicleIsOffTheGroundWhileFallingAndOnItAfterLanding) {
    for (int suspension : {1, 6, 11}) {
        Engine::Reset();
        Ground();
        RustyScript* car = Spawn({0, 4.0f, 0});
        ASSERT_NE(car, nullptr);
        car->SetUpgradeLevels(1, suspension, 1, 1);
        Rigidbody2D* body = car->chassisBody();
        auto* hull = car->chassis->GetComponent<Collider2D>();
        auto rubs = [&] {
            return hull->IsTouching(car->frontWheel->GetComponent<Collider2D>()) ||
                   hull->IsTouching(car->rearWheel->GetComponent<Collider2D>());
        };
        int airborne = 0;
        while (body->position().y > 1.6f && airborne < 200) {
            Steps(1);
            ++airborne;
            EXPECT_FALSE(car->onGround()) << "suspension " << suspension << ", step " << airborne;
        }
        ASSERT_GT(airborne, 10);
        for (int i = 0; i < 100; ++i) {  // lands and settles
            Steps(1);
            EXPECT_FALSE(rubs()) << "suspension " << suspension << ", landing step " << i;
        }
        EXPECT_TRUE(car->onGround()) << "suspension " << suspension;
        EXPECT_NEAR(body->velocity().y, 0.0f, 0.05f);

        car->go = true;  // full throttle along the flat keeps both wheels down
        for (int i = 0; i < 150; ++i) {
            Steps(1);
            EXPECT_FALSE(rubs()) << "suspension " << suspension << ", driving step " << i;
            if (i > 20) {
                EXPECT_TRUE(car->onGround()) << "suspension " << suspension << ", driving step " << i;
            }
        }
    }
}

TEST_F(VehicleTest, InvertedTiltTurnsTheAirTorqueTheOtherWayForBothPedals) {
    for (bool inverted : {false, true}) {
        for (bool forward : {true, false}) {
            Engine::Reset();
            Physics2D::SetGravity({0, 0});  // keep it in the air
            RustyScript* car = Spawn();
            ASSERT_NE(car, nullptr);
            car->invertedTilt = inverted;
            // Motors that hold the wheels still, so only the tilt turns the chassis.
            car->minMotorSpeed = car->deltaMotorSpeed = 0;
            car->SetUpgradeLevels(1, 11, 1, 1);
            EXPECT_EQ(car->airTorque() < 0, inverted);
            car->go = forward;
            car->stop = !forward;
            Steps(20);
            float spin = car->chassisBody()->angularVelocity();
            // Forward lifts the nose (counter-clockwise), reverse drops it; inverted swaps both.
            bool noseUp = spin > 0;
            EXPECT_EQ(noseUp, forward != inverted) << "inverted " << inverted << ", forward " << forward;
        }
    }
}

// Records the effect sounds asked for.
class RecordingAudio : public NullAudioManagerImpl {
public:
    struct Play {
        std::string clip;
        float volume;
    };
    static std::vector<Play>& plays() {
        static std::vector<Play> p;
        return p;
    }
    void PlaySfxClip(AudioClip* clip, float volumeScale) override {
        plays().push_back({clip ? clip->name : "", volumeScale});
    }
};

}  // namespace
SKARVEL_COMPONENT(RecordingAudio)
namespace {

struct HeadTest : VehicleTest {
    HeadCollisionScript* head = nullptr;
    RustyScript* car = nullptr;
    Object* smash = nullptr;
    std::unique_ptr<AudioClip> clip;

    void SetUp() override {
        VehicleTest::SetUp();
        RecordingAudio::plays().clear();
        Object* audio = Object::CreateTemplate("audio");
        audio->AddComponent<RecordingAudio>();
        AudioManager::SetTemplate(audio);
        Physics2D::SetGravity({0, 0});
        car = Spawn();
        head = car->object()->GetComponentInChildren<HeadCollisionScript>();
        ASSERT_NE(head, nullptr);
        smash = Object::CreateTemplate("smash");
        head->headSmashFX = Ref<Object>(smash);
        clip = std::make_unique<AudioClip>();
        clip->name = "smash";
        head->headSmash = Ref<AudioClip>(clip.get());
    }
    void TearDown() override {
        AudioManager::SetTemplate(nullptr);
        VehicleTest::TearDown();
    }
    // A contact with something on `layer` at relative speed (speed, 0).
    void Hit(int layer, float speed, bool withPoint = true) {
        Object* other = Object::Create("other");
        other->layer = layer;
        auto* box = other->AddComponent<BoxCollider2D>();
        Collision2D c;
        c.collider = box;
        c.otherCollider = head->GetComponent<CircleCollider2D>();
        c.relativeVelocity = {speed, 0};
        if (withPoint) c.contacts.push_back(ContactPoint2D{{1, 2}, {0, 1}, 0});
        head->OnCollisionEnter2D(c);
    }
    int Smashes() const {
        int n = 0;
        for (Object* o : SceneManager::GetActiveScene()->GetRootGameObjects())
            if (o->name == "smash" && !o->destroyPending()) ++n;
        return n;
    }
};

TEST_F(HeadTest, InteractiveObjectsAndPointlessContactsNeverCrashTheDriver) {
    Hit(VehicleLayers::InteractiveObject, 10);
    Hit(VehicleLayers::Terrain, 10, false);
    EXPECT_FALSE(car->driverDown);
    EXPECT_FALSE(head->hatDetached());
    Hit(VehicleLayers::Terrain, 0.1f);
    EXPECT_TRUE(car->driverDown);
    EXPECT_TRUE(head->hatDetached());
    EXPECT_FALSE(car->characterJoints[0]->enabled());
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(VehicleLayers::Vehicle, VehicleLayers::Driver));
    // The first contact always smashes, however soft.
    EXPECT_EQ(Smashes(), 1);
    ASSERT_EQ(RecordingAudio::plays().size(), 1u);
    EXPECT_FLOAT_EQ(RecordingAudio::plays()[0].volume, 0.6f);
}

TEST_F(HeadTest, SmashSoundPlaysOncePerFifthOfASecondWhileEveryHardHitSmashes) {
    Hit(VehicleLayers::Terrain, 12);  // s = 144: loud
    Hit(VehicleLayers::Terrain, 5);   // s = 25: above 20, but the sound gate is shut
    Hit(VehicleLayers::Terrain, 4);   // s = 16: below 20, nothing
    EXPECT_EQ(Smashes(), 2);
    ASSERT_EQ(RecordingAudio::plays().size(), 1u);
    EXPECT_FLOAT_EQ(RecordingAudio::plays()[0].volume, 1.0f);
    Engine::RunFrames(12, 0.02);  // 0.24 s: the gate opens again
    Hit(VehicleLayers::Terrain, 8.5f);  // s = 72.25
    ASSERT_EQ(RecordingAudio::plays().size(), 2u);
    EXPECT_NEAR(RecordingAudio::plays()[1].volume, 0.7225f, 1e-5f);
    EXPECT_EQ(Smashes(), 3);
}

TEST_F(HeadTest, DetachedHatBecomesALightFreeBody) {
    Object* hat = head->hatPosition->GetChild(0)->object();
    EXPECT_EQ(hat->GetComponent<Rigidbody2D>(), nullptr);
    Hit(VehicleLayers::Terrain, 3);
    auto* rb = hat->GetComponent<Rigidbody2D>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass(), 0.01f);
    EXPECT_FLOAT_EQ(rb->drag(), 1.0f);
    EXPECT_FLOAT_EQ(rb->angularDrag(), 0.5f);
    EXPECT_TRUE(hat->GetComponent<BoxCollider2D>()->enabled());
}

}  // namespace
