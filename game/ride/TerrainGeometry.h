#pragma once
// The shapes a terrain piece builds from its surface polyline: the collider outline and the
// slab mesh seen from the side. Kept apart from the component so the layout can be checked
// without a physics world or a renderer.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace skarvel {

// The piece's area. yMin is the far edge of the slab and of the collider: below the surface for a
// floor, above it for a ceiling.
struct TerrainRect {
    float xMin = -3.0f, yMin = -2.0f, xMax = 3.0f, yMax = -1.0f;
    template <class V> void Fields(V& v) {
        v("xMin", xMin);
        v("yMin", yMin);
        v("xMax", xMax);
        v("yMax", yMax);
    }
};

struct TerrainMeshData {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<int32_t> triangles;
};

struct TerrainShape {
    std::vector<Vector2> points;
    TerrainRect bounds;
    bool ceiling = false;
    float halfWidth = 1.075f;
    float surfaceOffset = 0.02f;  // already negated for a ceiling
    float sideHeight = 0.8f;      // already negated for a ceiling
    float upperEdge = 0.9f;
    float lowerEdge = 0.1f;
    Vector2 textureScale{1, 1};
};

// Surface points with the two closing points at the bottom of the bounds (swapped for a ceiling).
std::vector<Vector2> TerrainColliderPoints(const std::vector<Vector2>& points, const TerrainRect& bounds, bool ceiling);

// Five rows per surface point, three quads per segment and the end cap at the last point.
TerrainMeshData BuildTerrainMesh(const TerrainShape& shape);

}  // namespace skarvel
