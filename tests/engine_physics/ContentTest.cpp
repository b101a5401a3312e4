/*
 * Describes a hinged sign and a platform floor as JSON, brings them to life and checks that the
 * numbers in the text reach the running physics parts. The text is parsed, BuildFromJson makes a
 * template from it, Instantiate makes the live sign, and a second Instantiate copies that live
 * sign. Parts are found again by child name, so the names in the text and in the lookups must
 * agree.
 */
#include "engine/content/Resources.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/PlatformEffector2D.h"
#include "tests/engine_physics/PhysicsFixture.h"

namespace skarvel::test {
namespace {

struct PhysicsContentTest : PhysicsTest {};

// A swinging sign as content would describe it: every field is set before the parts enter the
// simulation, and a copy gets its own bodies and joint.
const char* kSign = R"({
  "name": "sign",
  "children": [
    {"id": "board", "name": "board", "position": [2, 0], "layer": 11,
     "components": [
       {"type": "Rigidbody2D", "mass": 3, "drag": 0.5, "constraints": 0},
       {"type": "BoxCollider2D", "size": [1, 0.5], "density": 2},
       {"type": "HingeJoint2D", "anchor": [-1, 0], "autoConfigureConnectedAnchor": false,
        "connectedAnchor": [0, 0], "useMotor": true, "motor": {"motorSpeed": 90, "maxMotorTorque": 1000}}
     ]},
    {"id": "floor", "name": "floor",
     "components": [{"type": "EdgeCollider2D", "points": [[-5, -3], [5, -3]], "usedByEffector": true},
                    {"type": "PlatformEffector2D", "surfaceArc": 120}]}
  ]
})";

TEST_F(PhysicsContentTest, TemplatesCarryEveryFieldIntoTheSimulation) {
    Json doc = Json::parse(kSign);
    Object* tmpl = BuildFromJson(doc, nullptr, true, "sign");
    ASSERT_NE(tmpl, nullptr);
    Object* sign = Instantiate(tmpl);
    Object* board = sign->transform().Find("board")->object();
    auto* rb = board->GetComponent<Rigidbody2D>();
    auto* hinge = board->GetComponent<HingeJoint2D>();
    ASSERT_TRUE(rb && hinge);
    EXPECT_TRUE(rb->inSimulation());
    EXPECT_EQ(rb->mass(), 3);
    EXPECT_EQ(rb->drag(), 0.5f);
    EXPECT_EQ(board->GetComponent<BoxCollider2D>()->density(), 2);
    EXPECT_TRUE(hinge->inSimulation());
    EXPECT_EQ(hinge->motor().motorSpeed, 90);
    Step(25);
    EXPECT_NEAR(rb->angularVelocity(), -90, 1);  // turning about the world point (0, 0)
    // The board sits at x = 2 with its anchor at local x = -1, so the anchor starts at world (1,
    // 0), a metre away from the connected anchor. The joint has to pull it in within the 25 steps.
    EXPECT_NEAR(glm::length(rb->GetRelativePoint({-1, 0})), 0, 0.01f);

    // Copied from the running sign, not from the template, so the values checked below have
    // survived two copies.
    Object* copy = Instantiate(sign);
    auto* rb2 = copy->transform().Find("board")->object()->GetComponent<Rigidbody2D>();
    EXPECT_NE(rb2, rb);
    EXPECT_TRUE(rb2->inSimulation());
    EXPECT_TRUE(copy->transform().Find("board")->object()->GetComponent<HingeJoint2D>()->inSimulation());
    EXPECT_EQ(copy->transform().Find("floor")->object()->GetComponent<PlatformEffector2D>()->surfaceArc, 120);
}

}  // namespace
}  // namespace skarvel::test
