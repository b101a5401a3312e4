#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/PlatformEffector2D.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "game/ride/TerrainGeometry.h"
#include "game/ride/TerrainScript.h"

using namespace skarvel;

namespace {

struct TerrainTest : ::testing::Test {
    void SetUp() override { Engine::Reset(); }
    TerrainScript* Piece(bool ceiling, int layer = 0) {
        Object* o = Object::Create("piece");
        o->layer = layer;
        auto* t = o->AddComponent<TerrainScript>();
        t->ceiling = ceiling;
        t->bounds = {-3, -5, 3, -1};
        return t;
    }
};

TEST_F(TerrainTest, DefaultPieceHasTheTabledCountsAndColliderOutline) {
    TerrainScript* t = Piece(false);
    Engine::Frame(0.02);
    Mesh* mesh = t->GetComponent<MeshFilter>()->sharedMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount(), 16);
    EXPECT_EQ(mesh->uv().size(), 16u);
    EXPECT_EQ(mesh->triangles().size(), 30u);
    EXPECT_EQ(mesh->normals().size(), 16u);

    auto* edge = t->GetComponent<EdgeCollider2D>();
    ASSERT_NE(edge, nullptr);
    std::vector<Vector2> expected{{-3, -5}, {-3, -1}, {3, -1}, {3, -5}};
    EXPECT_EQ(edge->points(), expected);
    EXPECT_TRUE(edge->usedByEffector());
    auto* effector = t->GetComponent<PlatformEffector2D>();
    ASSERT_NE(effector, nullptr);
    EXPECT_EQ(effector->rotationalOffset, 0.0f);

    auto* r = t->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->castShadows);
    EXPECT_TRUE(r->receiveShadows);
    EXPECT_EQ(t->object()->layer, TerrainScript::terrainLayer);
}

TEST_F(TerrainTest, CeilingSwapsTheClosingPointsFlipsTheBandAndFacesDown) {
    TerrainScript* t = Piece(true);
    Engine::Frame(0.02);
    std::vector<Vector2> expected{{3, -5}, {-3, -1}, {3, -1}, {-3, -5}};
    EXPECT_EQ(t->GetComponent<EdgeCollider2D>()->points(), expected);
    EXPECT_EQ(t->GetComponent<PlatformEffector2D>()->rotationalOffset, 180.0f);
    Mesh* mesh = t->GetComponent<MeshFilter>()->sharedMesh();
    // Row 3 (bottom of the band) sits above the surface line for a ceiling, and the drawn
    // surface below it.
    EXPECT_GT(mesh->vertices()[3].y, -1.0f);
    EXPECT_LT(mesh->vertices()[0].y, -1.0f);
    // Reversed winding of the first quad.
    std::vector<int> firstQuad(mesh->triangles().begin(), mesh->triangles().begin() + 6);
    EXPECT_EQ(firstQuad, (std::vector<int>{0, 1, 5, 5, 1, 6}));
}

// One-sided ground is for floors: a ceiling's outline does not run around its slab.
TEST_F(TerrainTest, OneSidedAppliesToFloorsOnly) {
    TerrainScript* floor = Piece(false);
    TerrainScript* ceiling = Piece(true);
    TerrainScript* plain = Piece(false);
    floor->oneSided = ceiling->oneSided = true;
    Engine::Frame(0.02);
    EXPECT_TRUE(floor->GetComponent<EdgeCollider2D>()->oneSided());
    EXPECT_FALSE(ceiling->GetComponent<EdgeCollider2D>()->oneSided());
    EXPECT_FALSE(plain->GetComponent<EdgeCollider2D>()->oneSided());
}

TEST_F(TerrainTest, PieceOnAnotherLayerKeepsIt) {
    TerrainScript* t = Piece(false, 4);
    Engine::Frame(0.02);
    EXPECT_EQ(t->object()->layer, 4);
}

TEST(TerrainGeometryTest, RowsAndEndCapFollowTheTable) {
    TerrainShape s;
    s.points = {{0, 0}, {2, 1}, {4, 0}};
    s.bounds = {0, -6, 4, 1};
    s.halfWidth = 1.0f;
    s.surfaceOffset = 0.02f;
    s.sideHeight = 0.8f;
    s.textureScale = {0.5f, 1};
    TerrainMeshData m = BuildTerrainMesh(s);
    ASSERT_EQ(m.vertices.size(), 21u);
    ASSERT_EQ(m.triangles.size(), 48u);
    // Point 1 = (2, 1): its five rows.
    const Vector3 rows[5] = {{2, 1.02f, 1}, {2, 1.02f, -1}, {2, 1.02f, -1}, {2, 0.2f, -1}, {2, -6, -1}};
    const Vector2 uvs[5] = {{1, 1}, {1, 0.9f}, {1, 0.9f}, {1, 0.1f}, {1, 0}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(glm::length(m.vertices[size_t(5 + k)] - rows[k]), 0.0f, 1e-5f) << "row " << k;
        EXPECT_NEAR(glm::length(m.uv[size_t(5 + k)] - uvs[k]), 0.0f, 1e-5f) << "row " << k;
    }
    // Segment 1's band quad starts at 5 * 1 + 2.
    std::vector<int32_t> band(m.triangles.begin() + 18 + 6, m.triangles.begin() + 18 + 12);
    EXPECT_EQ(band, (std::vector<int32_t>{7, 12, 8, 8, 12, 13}));
    // End cap: rows 2..4 of the last point at the front, then at the back with u + 0.25.
    EXPECT_EQ(m.vertices[15], m.vertices[12]);
    EXPECT_EQ(m.vertices[17], m.vertices[14]);
    EXPECT_EQ(m.vertices[18], (Vector3{4, 0.02f, 1}));
    EXPECT_NEAR(m.uv[18].x, m.uv[12].x + 0.25f, 1e-6f);
    std::vector<int32_t> cap(m.triangles.end() - 12, m.triangles.end());
    EXPECT_EQ(cap, (std::vector<int32_t>{15, 18, 16, 16, 18, 19, 16, 19, 17, 17, 19, 20}));
}

}  // namespace
