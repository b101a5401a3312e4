// The vehicles' drawn parts: what lies in front of what, the hat's flap and the list pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "game/core/VehicleDescriptor.h"
#include "game/vehicles/HatFlap.h"
#include "game/vehicles/HeadCollisionScript.h"

namespace skarvel {
namespace {

class VehicleArt : public ::testing::Test {
protected:
    // The parts move as they would under a window.
    void SetUp() override {
        Engine::Reset();
        Engine::SetPicturesDrawn(true);
    }
    void TearDown() override {
        Engine::SetPicturesDrawn(false);
        Engine::Reset();
    }
    // Gives nullptr when the template does not load, so callers assert on the result before using
    // it.
    static Object* Rusty() {
        Object* tmpl = Resources::Load<Object>("Vehicles/Templates/rusty");
        return tmpl ? Instantiate(tmpl, Vector3{0, 0, 0}, Quaternion{1, 0, 0, 0}) : nullptr;
    }
    // Looks through inactive parts too and returns the first exact match, or nullptr when no part
    // has the name.
    static Object* Child(Object* root, const std::string& name) {
        for (Transform* t : root->GetComponentsInChildren<Transform>(true))
            if (t->object()->name == name) return t->object();
        return nullptr;
    }
};

TEST_F(VehicleArt, EveryVehicleDescriptorsIconIsAPicture) {
    int descriptors = 0;
    for (auto& entry : std::filesystem::directory_iterator(std::string(SKARVEL_SOURCE_DIR) + "/content/Vehicles")) {
        if (entry.path().extension() != ".json") continue;
        std::string path = "Vehicles/" + entry.path().stem().string();
        auto* d = Resources::Load<VehicleDescriptor>(path);
        // The folder may hold records of other types; these do not load as a descriptor and are
        // passed over. The count at the end keeps the test from passing when nothing was checked.
        if (!d) continue;
        ++descriptors;
        EXPECT_FALSE(d->icon.empty()) << path;
        EXPECT_NE(Resources::Load<Sprite>(d->icon), nullptr) << path << " names " << d->icon;
    }
    EXPECT_GT(descriptors, 0);
}

TEST_F(VehicleArt, SpringsDrawInFrontOfTheTyres) {
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) GTEST_SKIP() << "no headless GL: " << why;
    Screen::SetSize(320, 180);
    Object* car = Rusty();
    ASSERT_NE(car, nullptr);
    // Seen as the level camera sees it, from closer so the coil is a few pixels wide.
    Object* camObj = Object::Create("Main Camera");
    camObj->tag = "MainCamera";
    Camera* cam = camObj->AddComponent<Camera>();
    // A narrow angle magnifies the car, and the plain blue behind it cannot be taken for the
    // yellow of the coil.
    cam->fieldOfView = 25;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 1, 1);
    camObj->transform().SetRotation(Euler(5.5f, -11.0f, -0.9f));
    camObj->transform().SetPosition({1.6f, 0.3f, -6.0f});
    Engine::Frame(0.0);  // no physics step: the springs point at the wheels where they were built
    Engine::Frame(0.0);
    Image shot;
    ASSERT_TRUE(device->ReadScreen(shot));
    for (const char* name : {"spring_rear", "spring_front"}) {
        Object* spring = Child(car, name);
        ASSERT_NE(spring, nullptr) << name;
        // Where the coil crosses its middle line, halfway from the mount to the wheel.
        Vector3 p = cam->WorldToScreenPoint(spring->transform().TransformPoint({-0.145f, 0, 0}));
        int yellow = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                // Screen points count y from the bottom while image rows run from the top, so the
                // row is flipped: in a picture 180 high, y 100 is row 79.
                int x = int(p.x) + dx, y = shot.height - 1 - int(p.y) + dy;
                if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
                const uint8_t* px = shot.At(x, y);
                // The blue background fails on red alone. One hit among the 49 pixels around the
                // point is enough, because the coil is thin and a tyre drawn over it would leave
                // none.
                if (px[0] > 170 && px[1] > 120 && px[2] < 110) ++yellow;
            }
        EXPECT_GT(yellow, 0) << name << " is hidden";
    }
}

TEST_F(VehicleArt, HatFlapsWhileTheHeadFalls) {
    Object* car = Rusty();
    ASSERT_NE(car, nullptr);
    // Lets the parts start before the hat's resting scale is read below; the later cases are all
    // measured against that scale.
    Engine::Frame(0.0);
    auto* head = car->GetComponentInChildren<HeadCollisionScript>();
    ASSERT_NE(head, nullptr);
    auto* flap = car->GetComponentInChildren<HatFlap>();
    ASSERT_NE(flap, nullptr) << "the worn hat shows no flap";
    Rigidbody2D* body = head->GetComponent<Rigidbody2D>();
    ASSERT_NE(body, nullptr);
    const Vector3 rest = flap->transform().localScale();
    struct Case {
        // The share grows by 0.12 per unit of speed: 2.5 gives 0.3 and 5 gives 0.6. At 12 it would
        // be 1.44 and is held at 1, and a rising head, -2 here, is held at 0.
        float fall;   // head speed downwards
        float share;  // of the full flap
    } cases[] = {{0, 0}, {-2, 0}, {2.5f, 0.3f}, {5, 0.6f}, {12, 1}};  // rising heads rest
    for (const Case& c : cases) {
        body->SetVelocity({0, -c.fall});
        // A frame of no length updates the hat without a physics step, so gravity and joints
        // cannot change the speed just set.
        Engine::Frame(0.0);
        float lift = flap->transform().localEulerAngles().z;
        // Angles come back between 0 and 360, so a lift of -10 reads as 350; this brings it back
        // to a signed value that can be compared with maxLift.
        if (lift > 180) lift -= 360;
        EXPECT_NEAR(lift, flap->maxLift * c.share, 1e-2f) << c.fall;
        // Measured from the resting scale and not from the previous case, so a flap that piled up
        // its stretch from frame to frame would fail here.
        EXPECT_NEAR(flap->transform().localScale().y, rest.y * (1 + flap->maxStretch * c.share), 1e-4f) << c.fall;
    }
}

}  // namespace
}  // namespace skarvel
