#include "game/ride/TerrainGeometry.h"

namespace skarvel {

std::vector<Vector2> TerrainColliderPoints(const std::vector<Vector2>& points, const TerrainRect& bounds, bool ceiling) {
    std::vector<Vector2> out;
    out.reserve(points.size() + 2);
    Vector2 left{bounds.xMin, bounds.yMin}, right{bounds.xMax, bounds.yMin};
    out.push_back(ceiling ? right : left);
    out.insert(out.end(), points.begin(), points.end());
    out.push_back(ceiling ? left : right);
    return out;
}

TerrainMeshData BuildTerrainMesh(const TerrainShape& s) {
    TerrainMeshData m;
    const size_t P = s.points.size();
    if (P == 0) return m;
    const float h = s.halfWidth, o = s.surfaceOffset, bottom = s.bounds.yMin;
    m.vertices.reserve(5 * P + 6);
    m.uv.reserve(5 * P + 6);
    for (const Vector2& p : s.points) {
        float u = p.x * s.textureScale.x;
        m.vertices.push_back({p.x, p.y + o, +h});
        m.vertices.push_back({p.x, p.y + o, -h});
        // The same point again as the top of the front face, so the edge stays sharp.
        m.vertices.push_back({p.x, p.y + o, -h});
        m.vertices.push_back({p.x, p.y - s.sideHeight, -h});
        m.vertices.push_back({p.x, bottom, -h});
        m.uv.push_back({u, 1.0f});
        m.uv.push_back({u, s.upperEdge});
        m.uv.push_back({u, s.upperEdge});
        m.uv.push_back({u, s.lowerEdge});
        m.uv.push_back({u, 0.0f});
    }
    // End cap: rows 2, 3, 4 of the last point at the front, then the same at the back.
    const int32_t last = int32_t(5 * (P - 1));
    for (int k = 0; k < 6; ++k) {
        int32_t row = last + 2 + k % 3;
        Vector3 v = m.vertices[size_t(row)];
        Vector2 t = m.uv[size_t(row)];
        if (k >= 3) {
            v.z = +h;
            t.x += 0.25f;
        }
        m.vertices.push_back(v);
        m.uv.push_back(t);
    }

    m.triangles.reserve(P > 0 ? 18 * P - 6 : 0);
    for (size_t p = 0; p + 1 < P; ++p) {
        for (int32_t first : {0, 2, 3}) {
            int32_t a = int32_t(5 * p) + first;
            if (!s.ceiling) {
                m.triangles.insert(m.triangles.end(), {a, a + 5, a + 1, a + 1, a + 5, a + 6});
            } else {
                m.triangles.insert(m.triangles.end(), {a, a + 1, a + 5, a + 5, a + 1, a + 6});
            }
        }
    }
    const int32_t c = int32_t(5 * P);
    m.triangles.insert(m.triangles.end(), {c, c + 3, c + 1, c + 1, c + 3, c + 4, c + 1, c + 4, c + 2, c + 2, c + 4, c + 5});
    return m;
}

}  // namespace skarvel
