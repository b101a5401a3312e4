#pragma once
// One piece of a level's ground (or ceiling): a surface polyline from which it builds, when the
// level starts, a one-way edge collider closed down to the bottom of its bounds, and a slab mesh
// seen from the side (top strip, textured band, front face, end cap).
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/ride/TerrainGeometry.h"

namespace skarvel {

class Material;
class PhysicsMaterial2D;

class TerrainScript : public Component {
public:
    static constexpr int rowCount = 5;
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
    bool ceiling = false;
    // The collider is solid from above only (a floor whose underside nothing reaches).
    bool oneSided = false;
    float minSideHeight = 0.0f;
    std::vector<Vector3> controlVertices{{-3, -1, 0}, {3, -1, 0}};
    std::vector<Vector3> tangentVertices{{-2, -1, 0}, {2, -1, 0}};
    std::vector<Vector2> points{{-3, -1}, {3, -1}};
    TerrainRect bounds;

    template <class V> void Fields(V& v) {
        v("material", material);
        v("materials", materials);
        v("width", width);
        v("upperEdge", upperEdge);
        v("lowerEdge", lowerEdge);
        v("textureScale", textureScale);
        v("minHeight", minHeight);
        v("surfaceOffset", surfaceOffset);
        v("ceiling", ceiling);
        v("oneSided", oneSided);
        v("minSideHeight", minSideHeight);
        v("controlVertices", controlVertices);
        v("tangentVertices", tangentVertices);
        v("points", points);
        v("bounds", bounds);
    }

    void Awake() override;
    void Start() override { Setup(true); }
    void Setup(bool createCollider);

    float halfWidth() const { return halfWidth_; }
    int ceilingInt() const { return ceilingInt_; }
    float sideHeight() const { return sideHeight_; }

private:
    float halfWidth_ = 1.075f;
    int ceilingInt_ = 0;
    float sideHeight_ = 0.8f;
};

}  // namespace skarvel
