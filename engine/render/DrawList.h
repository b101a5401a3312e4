#pragma once
// What renderers hand the drawing device: flat items saying what to draw (a cached mesh or geometry
// made this frame), with which material, matrix and texture, and the keys that order them. The
// device draws items without knowing which renderer made them, so a new kind of renderer is one
// class that overrides Renderer::CollectDrawItems (and CollectShadowCasters when it casts shadows).
#include <cstdint>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/core/Math.h"
#include "engine/core/Bounds.h"

namespace skarvel {

class Camera;
class Material;
class Mesh;
class Renderer;
class Texture;

// One vertex of geometry made per frame, laid out as the device's vertex buffers are.
struct DrawVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
    float r, g, b, a;
};

// Textures the device makes itself, for items that name none.
enum class DrawTexture : uint8_t {
    White,
    ParticleDot,  // soft round dot
    Glyphs,       // page `glyphPage` of the shared glyph atlas (coverage in red)
};

// Drawing choices an item's material does not make.
enum DrawFlags : uint8_t {
    kDrawTwoSided = 1 << 0,             // back faces drawn whatever the material's "_Cull" says
    kDrawBlendWithoutMaterial = 1 << 1,  // with no material: blended and kept out of the depth buffer
    kDrawAlwaysBlend = 1 << 2,           // blended and kept out of the depth buffer whatever the material
    kDrawGlyphs = 1 << 3,                // text program (ghost materials keep the ghost program)
    kDrawKeepTexture = 1 << 4,           // the material's main texture does not replace `texture`
    kDrawOpaque = 1 << 5,                // not blended and writing depth whatever the material (what it
                                         // samples is known to be opaque)
};

struct DrawItem {
    // Sort keys: queue; opaque before transparent; opaque near to far; transparent by sortingOrder,
    // then far to near.
    int queue = 2000;
    bool transparent = false;
    int sortingOrder = 0;
    float distance = 0;  // along the camera's forward axis

    Material* material = nullptr;
    // A mesh drawn whole from the device's cache or, when null, `indexCount` of the list's indices
    // from `firstIndex`.
    Mesh* mesh = nullptr;
    uint32_t firstIndex = 0, indexCount = 0;
    Matrix4x4 model{1.0f};
    // What is sampled; null samples `fallback`.
    Texture* texture = nullptr;
    DrawTexture fallback = DrawTexture::White;
    uint16_t glyphPage = 0;
    uint8_t flags = 0;
    // Depth-buffer steps the item is pulled towards the camera by: pieces of layers lying in one
    // plane keep their sortingOrder through the depth test, whichever pass draws them.
    int8_t depthBias = 0;
    // Read by the light's depth pass (shadow casters) instead of the material.
    Color color = Color::white();
    float cutoff = 0;
};

// A mesh that blob-shadow projectors darken.
struct ProjectorReceiver {
    Mesh* mesh = nullptr;
    Matrix4x4 model{1.0f};
    Bounds bounds;
    int layer = 0;
};

// The camera a list is made for, with its position and unit axes worked out once.
struct DrawView {
    const Camera* camera = nullptr;
    Vector3 position{0}, forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};

    DrawView() = default;
    explicit DrawView(const Camera& camera);
    // How far ahead of the camera a point is.
    float Depth(const Vector3& p) const { return glm::dot(p - position, forward); }
};

class DrawList {
public:
    std::vector<DrawItem> items;
    std::vector<DrawVertex> vertices;
    std::vector<uint32_t> indices;  // into `vertices` of this list
    std::vector<ProjectorReceiver> receivers;

    void Clear();
    bool empty() const { return items.empty() && receivers.empty(); }

    // Appends a quad facing -z; corners bottom-left, top-left, top-right, bottom-right (clockwise
    // from the front).
    void AddQuad(const Vector3 pos[4], const Vector2 uv[4], const Color& color);
    // Makes `item` draw the indices added since `mark` (an earlier indices.size()).
    void TakeIndicesSince(uint32_t mark, DrawItem& item) const {
        item.firstIndex = mark;
        item.indexCount = uint32_t(indices.size()) - mark;
    }

    // Adds a copy of `item` for each of the renderer's materials (one without a material when it has
    // none). Each copy gets its material's queue and transparency (without one: `queueWithoutMaterial`,
    // transparent from 2500 on), its main texture unless kDrawKeepTexture, and the renderer's
    // sortingOrder. `item.distance` is left as given.
    void AddPerMaterial(const Renderer& renderer, const DrawItem& item, int queueWithoutMaterial);

    // Positions in `items` in drawing order (stable for equal keys).
    void DrawingOrder(std::vector<uint32_t>& order) const;
};

}  // namespace skarvel
