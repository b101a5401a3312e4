#include "engine/render/Mesh.h"

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/render/RenderResources.h"

namespace skarvel {

Mesh* Mesh::Create(const std::string& name) {
    Mesh* m = RenderResources::Create<Mesh>();
    m->name = name;
    return m;
}

Mesh* Mesh::Clone() const {
    Mesh* m = Create(name);
    m->vertices_ = vertices_;
    m->normals_ = normals_;
    m->uv_ = uv_;
    m->uv2_ = uv2_;
    m->colors_ = colors_;
    m->triangles_ = triangles_;
    m->bounds_ = bounds();
    m->boundsValid_ = true;
    return m;
}

void Mesh::SetVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    boundsValid_ = false;
    ++version_;
}
void Mesh::SetNormals(std::vector<Vector3> n) {
    normals_ = std::move(n);
    ++version_;
}
void Mesh::SetUV(std::vector<Vector2> uv) {
    uv_ = std::move(uv);
    ++version_;
}
void Mesh::SetUV2(std::vector<Vector2> uv) {
    uv2_ = std::move(uv);
    ++version_;
}
void Mesh::SetColors(std::vector<Color> c) {
    colors_ = std::move(c);
    ++version_;
}

bool Mesh::SetTriangles(std::vector<int> t) {
    if (t.size() % 3 != 0) {
        Log::Error("Mesh ", name, ": triangle list of ", t.size(), " indices is not a multiple of 3");
        return false;
    }
    for (int i : t) {
        if (i < 0 || i >= int(vertices_.size())) {
            Log::Error("Mesh ", name, ": triangle index ", i, " outside its ", vertices_.size(), " vertices");
            return false;
        }
    }
    triangles_ = std::move(t);
    ++version_;
    return true;
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    uv2_.clear();
    colors_.clear();
    triangles_.clear();
    boundsValid_ = false;
    ++version_;
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(vertices_.size(), Vector3(0, 0, 0));
    const size_t count = vertices_.size();
    for (size_t t = 0; t + 2 < triangles_.size(); t += 3) {
        size_t a = size_t(triangles_[t]), b = size_t(triangles_[t + 1]), c = size_t(triangles_[t + 2]);
        if (a >= count || b >= count || c >= count) continue;
        // Clockwise triangles face the viewer in a left-handed world, so the cross product is taken
        // in this order; its length weights the normal by the triangle's area.
        Vector3 f = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        n[a] += f;
        n[b] += f;
        n[c] += f;
    }
    for (auto& v : n) {
        float len = glm::length(v);
        v = len > 1e-12f ? v / len : Vector3(0, 0, -1);
    }
    normals_ = std::move(n);
    ++version_;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = Bounds();
    } else {
        Vector3 mn = vertices_[0], mx = vertices_[0];
        for (auto& v : vertices_) {
            mn = glm::min(mn, v);
            mx = glm::max(mx, v);
        }
        bounds_ = Bounds::FromMinMax(mn, mx);
    }
    boundsValid_ = true;
}

const Bounds& Mesh::bounds() const {
    if (!boundsValid_) const_cast<Mesh*>(this)->RecalculateBounds();
    return bounds_;
}

}  // namespace skarvel
