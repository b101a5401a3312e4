#pragma once
// Triangle mesh: positions, normals, two texture coordinate sets, colours and triangle indices.
// Shared between renderers like any content; a MeshFilter can hold its own copy.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/Record.h"
#include "engine/core/Math.h"
#include "engine/core/Bounds.h"

namespace skarvel {

class Mesh : public Record {
public:
    Mesh() { name = "Mesh"; }

    // A new empty mesh owned by RenderResources.
    static Mesh* Create(const std::string& name = "Mesh");
    // A copy owned by RenderResources.
    Mesh* Clone() const;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector3>& normals() const { return normals_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<Vector2>& uv2() const { return uv2_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<int>& triangles() const { return triangles_; }
    int vertexCount() const { return int(vertices_.size()); }

    // Setting the vertices recomputes the bounds, as the renderer culls by them.
    void SetVertices(std::vector<Vector3> v);
    void SetNormals(std::vector<Vector3> n);
    void SetUV(std::vector<Vector2> uv);
    void SetUV2(std::vector<Vector2> uv);
    void SetColors(std::vector<Color> c);
    // Indices outside the vertex list are refused (logged), leaving the triangles unchanged.
    bool SetTriangles(std::vector<int> t);
    void Clear();

    // Area-weighted vertex normals from the triangles. Vertices of no triangle face the camera (-z).
    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const;
    void SetBounds(const Bounds& b) { bounds_ = b; boundsValid_ = true; }

    // Increases on every change, so the GPU copy knows when to upload again.
    uint64_t version() const { return version_; }
    void MarkModified() { ++version_; }

    template <class V> void Fields(V& v) {
        v("vertices", vertices_);
        v("normals", normals_);
        v("uv", uv_);
        v("uv2", uv2_);
        v("colors", colors_);
        v("triangles", triangles_);
    }

private:
    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Vector2> uv_;
    std::vector<Vector2> uv2_;
    std::vector<Color> colors_;
    std::vector<int> triangles_;
    mutable Bounds bounds_;
    mutable bool boundsValid_ = false;
    uint64_t version_ = 1;
};

}  // namespace skarvel
