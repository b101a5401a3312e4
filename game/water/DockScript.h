#pragma once
// A walkway laid along a polyline (a pier, a jetty): a band of fixed thickness below the line,
// solid as a polygon collider and drawn as a mesh with its top seen in perspective, a front face,
// an underside and two end caps. It is part of the ground, so it moves itself to the Terrain layer.
#include "engine/physics/PhysicsMaterial2D.h"
#include "engine/render/Material.h"
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/ride/TerrainGeometry.h"

namespace skarvel {


struct DockMeshData {
    std::vector<Vector2> outline;  // the collider path: the polyline, then its offsets back
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<int> triangles;
};

class DockScript : public Component {
public:
    static constexpr int rowCount = 6;
    static constexpr int topRowCount = 2;
    static constexpr int terrainLayer = 10;

    Ref<PhysicsMaterial2D> material;
    std::vector<Ref<Material>> materials;
    float width = 2.15f;
    float upperEdge = 0.9f;
    float lowerEdge = 0.1f;
    Vector2 textureScale{1, 1};
    float minHeight = 1.0f;
    float surfaceOffset = 0.02f;
    float dockThicknes = 0.4f;
    bool ceiling = false;
    std::vector<Vector3> controlVertices{{0, 0, 0}, {3, -1, 0}};
    std::vector<Vector3> tangentVertices{{0, 0, 0}, {2, -1, 0}};
    std::vector<Vector2> points{{-3, -1}, {3, -1}};
    TerrainRect bounds;
    bool preview = false;

    template <class V> void Fields(V& v) {
        v("material", material);
        v("materials", materials);
        v("width", width);
        v("upperEdge", upperEdge);
        v("lowerEdge", lowerEdge);
        v("textureScale", textureScale);
        v("minHeight", minHeight);
        v("surfaceOffset", surfaceOffset);
        v("dockThicknes", dockThicknes);
        v("ceiling", ceiling);
        v("controlVertices", controlVertices);
        v("tangentVertices", tangentVertices);
        v("points", points);
        v("bounds", bounds);
        v("preview", preview);
    }

    // The band below `points` (at least two), `thickness` deep, `width` across the view.
    static DockMeshData Build(const std::vector<Vector2>& points, float thickness, float width);

    void Awake() override;
    void Start() override { Setup(false); }
    // Builds the collider and the mesh; the argument is kept for callers and changes nothing.
    void Setup(bool createCollider);

    float halfWidth() const { return halfWidth_; }

private:
    float halfWidth_ = 1.075f;
    int ceilingInt_ = 0;
    float sideHeight_ = 0.8f;
    float minSideHeight_ = 0.0f;
};

}  // namespace skarvel
