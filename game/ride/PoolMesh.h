#pragma once
// The rectangle and the flat pool mesh shared by level objects drawn like a pool (water, oil, ice):
// the top surface seen in perspective (upper half of the texture) and the front face (lower half).
#include <vector>

#include "engine/core/Math.h"

namespace skarvel {

class Object;

// x, y is the bottom-left corner.
struct AreaRect {
    float x = -1.0f, y = -1.0f, width = 2.0f, height = 1.0f;
    float xMin() const { return x; }
    float xMax() const { return x + width; }
    float yMin() const { return y; }
    float yMax() const { return y + height; }
    template <class V> void Fields(V& v) {
        v("x", x);
        v("y", y);
        v("width", width);
        v("height", height);
    }
};

struct PoolMeshData {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<int> triangles;
};

PoolMeshData BuildPoolMesh(const AreaRect& rect, float width);

class Material;
// Gives `object` that mesh (its own MeshFilter and MeshRenderer, added when missing), drawn with
// `material` when there is one.
void AttachPoolMesh(Object* object, const AreaRect& rect, float width, Material* material);

}  // namespace skarvel
