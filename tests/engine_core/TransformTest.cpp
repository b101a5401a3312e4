/*
 * Checks the maths of transforms: Euler angle order, conversion between local and world space,
 * reparenting, and the world matrix after changes higher up. Each test starts from a reset engine,
 * builds a small hierarchy, sets local or world values and compares the derived ones with results
 * worked out by hand. Vectors are compared per component through ExpectNear, because rotations
 * leave small float errors.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"

using namespace skarvel;

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct TransformTest : ::testing::Test {
    void SetUp() override { Engine::Reset(); }
};

TEST_F(TransformTest, EulerAnglesApplyZThenXThenY) {
    // z 90 turns x into y; then x 90 turns that y into z.
    Quaternion q = Euler(90, 0, 90);
    ExpectNear(q * Vector3{1, 0, 0}, {0, 0, 1});
    struct Case { Vector3 e; };
    // The angles that come back may differ from those put in, so the rotations are compared and
    // not the numbers.
    for (Case c : {Case{{10, 20, 30}}, Case{{0, 0, 270}}, Case{{45, 300, 5}}, Case{{0, 90, 0}}}) {
        Vector3 back = EulerAngles(Euler(c.e));
        Quaternion a = Euler(c.e), b = Euler(back);
        // A quaternion and its negative are the same rotation, so a dot product of either 1 or -1
        // counts as equal.
        EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << c.e.x << "," << c.e.y << "," << c.e.z;
    }
    // Angles are reported from 0 upwards, so -90 comes back as 270.
    ExpectNear(EulerAngles(Euler(0, 0, -90)), {0, 0, 270});
}

TEST_F(TransformTest, WorldAndLocalPoseThroughTheHierarchy) {
    auto* parent = Object::Create("p");
    parent->transform().SetLocalPosition({10, 0, 0});
    parent->transform().SetLocalEulerAngles({0, 0, 90});
    parent->transform().SetLocalScale({2, 2, 2});
    auto* child = Object::Create("c", &parent->transform());
    child->transform().SetLocalPosition({1, 0, 0});
    // Scale, then rotation, then translation: (1, 0) doubles to (2, 0), turns to (0, 2) and moves
    // to (10, 2).
    ExpectNear(child->transform().position(), {10, 2, 0});
    ExpectNear(child->transform().lossyScale(), {2, 2, 2});
    ExpectNear(parent->transform().TransformPoint({1, 1, 0}), {8, 2, 0});
    ExpectNear(parent->transform().InverseTransformPoint({8, 2, 0}), {1, 1, 0});
    // A direction is only rotated: neither the scale of 2 nor the offset of 10 shows in the
    // result.
    ExpectNear(parent->transform().TransformDirection({1, 0, 0}), {0, 1, 0});
    ExpectNear(child->transform().eulerAngles(), {0, 0, 90});
    child->transform().SetPosition({0, 0, 0});
    // The inverse path: (0, 0) less the parent's position is (-10, 0), turned back by 90 degrees
    // is (0, 10), halved is (0, 5).
    ExpectNear(child->transform().localPosition(), {0, 5, 0});
}

TEST_F(TransformTest, SetParentKeepsWorldPoseOrLocalValues) {
    auto* a = Object::Create("a");
    a->transform().SetPosition({5, 5, 0});
    a->transform().SetEulerAngles({0, 0, 45});
    auto* b = Object::Create("b");
    b->transform().SetPosition({1, 2, 0});
    // With true the local values are recomputed so that the world pose stays; with false, as for c
    // below, the local values stay and the world pose changes.
    b->transform().SetParent(&a->transform(), true);
    ExpectNear(b->transform().position(), {1, 2, 0});
    auto* c = Object::Create("c");
    c->transform().SetLocalPosition({1, 0, 0});
    c->transform().SetParent(&a->transform(), false);
    ExpectNear(c->transform().localPosition(), {1, 0, 0});
    EXPECT_EQ(a->transform().childCount(), 2);
    EXPECT_EQ(c->transform().GetSiblingIndex(), 1);
    c->transform().SetAsFirstSibling();
    EXPECT_EQ(a->transform().GetChild(0), &c->transform());
    // Cycles are refused.
    a->transform().SetParent(&c->transform());
    EXPECT_EQ(a->transform().parent(), nullptr);
}

}  // namespace

namespace {

TEST_F(TransformTest, CachedWorldMatrixFollowsEveryChangeAbove) {
    auto* a = Object::Create("a");
    auto* b = Object::Create("b", &a->transform());
    auto* c = Object::Create("c", &b->transform());
    c->transform().SetLocalPosition({1, 0, 0});
    // Reads the matrix afresh on each call. Reading between the changes matters: a matrix cached
    // by one read would show up as stale in the next.
    auto world = [&] { return Vector3(c->transform().localToWorldMatrix() * Vector4(0, 0, 0, 1)); };
    ExpectNear(world(), {1, 0, 0});
    a->transform().SetLocalPosition({10, 0, 0});  // two levels up
    ExpectNear(world(), {11, 0, 0});
    b->transform().SetLocalEulerAngles({0, 0, 90});
    // The turn of b swings c from (1, 0) to (0, 1) around b, which sits at (10, 0).
    ExpectNear(world(), {10, 1, 0});
    auto* d = Object::Create("d");
    d->transform().SetLocalPosition({0, 5, 0});
    c->transform().SetParent(&d->transform(), false);  // a new parent, same local values
    ExpectNear(world(), {1, 5, 0});
    ExpectNear(world(), c->transform().position());
}

}  // namespace
