// Docks: the band below the polyline, as collider and as mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/Physics2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "game/water/DockScript.h"
#include "tests/game_water/WaterFixture.h"

namespace skarvel {
namespace {

struct Dock : watertest::WaterFixture {
    static DockScript* Make(std::vector<Vector2> points, float thickness) {
        Object* o = Inactive("dock");
        auto* d = o->AddComponent<DockScript>();
        d->points = std::move(points);
        d->dockThicknes = thickness;
        o->SetActive(true);
        Step(0.02f);
        return d;
    }
    static float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }
};

TEST_F(Dock, TheDefaultDockIsARectangleUnderItsLine) {
    DockMeshData m = DockScript::Build({{-3, -1}, {3, -1}}, 0.4f, 2.15f);
    ASSERT_EQ(m.outline.size(), 4u);
    const std::vector<Vector2> outline{{-3, -1}, {3, -1}, {3, -1.4f}, {-3, -1.4f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.outline[i].x, outline[i].x, 1e-5f) << i;
        EXPECT_NEAR(m.outline[i].y, outline[i].y, 1e-5f) << i;
    }
    EXPECT_EQ(m.vertices.size(), 20u);
    EXPECT_EQ(m.uv.size(), 20u);
    EXPECT_EQ(m.triangles.size(), 30u);
    for (int t : m.triangles) EXPECT_LT(t, 20);
}

// A line that turns: every point's offset lies the thickness away, square to the segment that
// ends at it and on its lower side; the texture advances a tenth per point however far apart.
TEST_F(Dock, ATurningLineKeepsItsThicknessAndTheTextureStepsPerPoint) {
    const std::vector<Vector2> line{{0, 0}, {4, 0}, {8, 2}, {9, 5}};
    const float thick = 0.35f;
    DockMeshData m = DockScript::Build(line, thick, 2.0f);
    const size_t P = line.size();
    ASSERT_EQ(m.outline.size(), 2 * P);
    for (size_t j = 0; j < P; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(m.outline[j], line[j]);
        const Vector2 off = m.outline[2 * P - 1 - j];
        const Vector2 seg = j > 0 ? line[j] - line[j - 1] : line[1] - line[0];
        const Vector2 d = off - line[j];
        EXPECT_NEAR(glm::length(d), thick, 1e-5f);
        EXPECT_NEAR(glm::dot(d, seg), 0.0f, 1e-4f);
        EXPECT_LT(Cross(seg, d), 0.0f);  // to the right of the way the line runs: below it
    }
    ASSERT_EQ(m.vertices.size(), 6 * P + 8);
    ASSERT_EQ(m.triangles.size(), 18 * P - 6);
    for (size_t p = 0; p < P; ++p) {
        SCOPED_TRACE(p);
        const size_t b = 6 * p;
        // Top near and far edges on the line, the offset ones below; u steps by a tenth.
        EXPECT_FLOAT_EQ(m.vertices[b].z, 1.0f);
        EXPECT_FLOAT_EQ(m.vertices[b + 1].z, -1.0f);
        EXPECT_FLOAT_EQ(m.vertices[b].y, line[p].y);
        EXPECT_FLOAT_EQ(m.vertices[b + 3].x, m.outline[2 * P - 1 - p].x);
        EXPECT_FLOAT_EQ(m.vertices[b + 5].z, 1.0f);
        for (size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(m.uv[b + k].x, 0.1f * float(p));
    }
    // The end caps close the band at both ends: each is the four corners of that end.
    const size_t a = 6 * P;
    for (size_t i : {size_t(0), size_t(1)}) {
        EXPECT_EQ(m.vertices[a + i].x, line.back().x);
        EXPECT_EQ(m.vertices[a + 4 + i].x, line.front().x);
    }
    EXPECT_EQ(m.vertices[a + 2], m.vertices[a - 2]);
    EXPECT_EQ(m.vertices[a + 7], m.vertices[5]);
    for (size_t i = 18 * P - 18; i < 18 * P - 6; ++i) EXPECT_GE(size_t(m.triangles[i]), a);
}

TEST_F(Dock, ADockIsSolidGroundOnTheTerrainLayerWithItsMesh) {
    DockScript* d = Make({{-4, 0}, {0, 0.5f}, {4, 0}}, 0.4f);
    EXPECT_EQ(d->object()->layer, 10);
    auto* poly = d->GetComponent<PolygonCollider2D>();
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->pathCount(), 1);
    EXPECT_EQ(poly->GetPath(0).size(), 6u);
    auto* filter = d->GetComponent<MeshFilter>();
    ASSERT_TRUE(filter && filter->sharedMesh());
    EXPECT_EQ(filter->sharedMesh()->vertices().size(), 26u);
    auto* renderer = d->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);

    // A ray down finds the top of the walkway; a box dropped on it comes to rest there.
    RaycastHit2D hit = Physics2D::Raycast({0, 3}, {0, -1}, 10, 1 << 10);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    Rigidbody2D* box = Box({2, 2}, {0.4f, 0.4f}, 1);
    Step(2);
    EXPECT_NEAR(box->position().y - 0.2f, 0.25f, 0.1f);
    // From below, the underside: the band is 0.4 thick, square to the segment.
    RaycastHit2D under = Physics2D::Raycast({0, -3}, {0, 1}, 10, 1 << 10);
    ASSERT_TRUE(under);
    EXPECT_LT(under.point.y, 0.5f - 0.4f + 0.05f);
    EXPECT_GT(under.point.y, 0.5f - 0.4f / std::cos(std::atan(0.125f)) - 0.05f);
}

}  // namespace
}  // namespace skarvel
