#include "game/objects/PoolMesh.h"

namespace skarvel {

PoolMeshData BuildPoolMesh(const AreaRect& r, float width) {
    const float h = width / 2.0f;
    PoolMeshData d;
    d.vertices = {{r.xMin(), r.yMax(), h},  {r.xMin(), r.yMax(), -h}, {r.xMax(), r.yMax(), h},  {r.xMax(), r.yMax(), -h},
                  {r.xMin(), r.yMax(), -h}, {r.xMin(), r.yMin(), -h}, {r.xMax(), r.yMax(), -h}, {r.xMax(), r.yMin(), -h}};
    d.uv = {{0, 1}, {0, 0.5f}, {1, 1}, {1, 0.5f}, {0, 0.5f}, {0, 0}, {1, 0.5f}, {1, 0}};
    d.triangles = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
    return d;
}

}  // namespace skarvel
