#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/content/Resources.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/ghosts/GhostVehicle.h"
#include "game/vehicles/CarScript.h"
#include "game/vehicles/HeadCollisionScript.h"
#include "tests/game_ride/RideFixture.h"

namespace skarvel {
namespace {

struct GhostPlayerTest : ridetest::RideFixture {};

TEST_F(GhostPlayerTest, TheReplayVehicleIsMadeHarmlessAndTranslucent) {
    auto* tmpl = Resources::Load<Object>("Vehicles/Templates/rusty");
    ASSERT_NE(tmpl, nullptr);
    std::vector<float> breakForces;
    for (auto* h : tmpl->GetComponentsInChildren<HingeJoint2D>(true)) breakForces.push_back(h->breakForce());
    std::set<const Material*> sourceMaterials;
    size_t slots = 0;
    for (auto* r : tmpl->GetComponentsInChildren<Renderer>(true))
        for (auto& m : r->sharedMaterials)
            if (m) sourceMaterials.insert(m.get()), ++slots;

    Object* ghost = Instantiate(tmpl, Vector3{0, 0, 0}, Quaternion{1, 0, 0, 0});
    auto* player = ghost->AddComponent<GhostVehiclePlayer>();
    EXPECT_FALSE(player->enabled());  // waits for the first pedal press
    EXPECT_FALSE(ghost->GetComponent<CarScript>()->enabled());
    EXPECT_EQ(ghost->GetComponentInChildren<HeadCollisionScript>(true), nullptr);
    EXPECT_FLOAT_EQ(ghost->transform().position().z, 1.0f);
    for (Transform* t : ghost->transform().children()) EXPECT_EQ(t->object()->layer, GhostVehicle::GhostLayer);
    auto hinges = ghost->GetComponentsInChildren<HingeJoint2D>(true);
    ASSERT_EQ(hinges.size(), breakForces.size());
    for (size_t i = 0; i < hinges.size(); ++i) {
        if (std::isfinite(breakForces[i])) {
            EXPECT_FLOAT_EQ(hinges[i]->breakForce(), breakForces[i] * 100.0f);
        } else {
            EXPECT_TRUE(std::isinf(hinges[i]->breakForce()));
        }
    }
    // One translucent copy per distinct material, shared by every renderer that shared it.
    GhostRenderer* renderer = player->renderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->ghostMaterials.size(), sourceMaterials.size());
    std::set<const Material*> used;
    for (auto* r : ghost->GetComponentsInChildren<Renderer>(true))
        for (auto& m : r->sharedMaterials)
            if (m) used.insert(m.get());
    for (const Material* m : used) EXPECT_EQ(sourceMaterials.count(m), 0u);
    EXPECT_LE(used.size(), sourceMaterials.size());
    EXPECT_GT(slots, 0u);
    renderer->alpha = 0.4f;
    Engine::Frame(0.02);
    for (auto& m : renderer->ghostMaterials) EXPECT_FLOAT_EQ(m->GetFloat("_Alpha"), 0.4f);
}

TEST_F(GhostPlayerTest, AGhostWithoutSamplesFreezesAtItsOrigin) {
    Object* ghost = Instantiate(Resources::Load<Object>("Vehicles/Templates/rusty"), Vector3{0, 5, 0}, Quaternion{1, 0, 0, 0});
    auto* player = ghost->AddComponent<GhostVehiclePlayer>();
    player->file = std::make_shared<GhostFile>();
    player->file->Vehicle = "rusty";
    player->file->OriginX = 300;
    player->file->OriginY = 700;
    player->SetEnabled(true);
    Engine::RunFrames(3, 0.02);
    EXPECT_FALSE(player->enabled());
    Rigidbody2D* body = player->chassisBody.get();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->bodyType(), RigidbodyType2D::Static);
    EXPECT_NEAR(body->position().x, 3.0f, 1e-3);
    EXPECT_NEAR(body->position().y, 7.0f, 1e-3);
}

}  // namespace
}  // namespace skarvel
