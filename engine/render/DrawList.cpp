/*
 * Collects a frame's draw items and generated geometry, then works out the order to draw them in.
 * Generated vertices and indices go into shared arrays, and items refer to ranges of those
 * indices, so Clear empties them all together. DrawingOrder sorts positions and leaves the items
 * where they are.
 */
#include "engine/render/DrawList.h"

#include <algorithm>

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

namespace skarvel {

static_assert(sizeof(DrawVertex) == 12 * sizeof(float), "the device streams DrawVertex as it is");

DrawView::DrawView(const Camera& cam)
    : camera(&cam),
      position(cam.transform().position()),
      forward(glm::normalize(cam.transform().forward())),
      right(glm::normalize(cam.transform().right())),
      up(glm::normalize(cam.transform().up())) {}

void DrawList::Clear() {
    items.clear();
    vertices.clear();
    indices.clear();
    receivers.clear();
}

void DrawList::AddQuad(const Vector3 pos[4], const Vector2 uv[4], const Color& c) {
    uint32_t base = uint32_t(vertices.size());
    for (int i = 0; i < 4; ++i)
        vertices.push_back(DrawVertex{pos[i].x, pos[i].y, pos[i].z, 0, 0, -1, uv[i].x, uv[i].y, c.r, c.g, c.b, c.a});
    // Two triangles sharing the corner 0 to 2 diagonal. Indices count from the start of the list's
    // vertices, so a second quad uses 4, 5, 6 and 4, 6, 7.
    const uint32_t q[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    indices.insert(indices.end(), q, q + 6);
}

void DrawList::AddPerMaterial(const Renderer& renderer, const DrawItem& item, int queueWithoutMaterial) {
    auto add = [&](Material* m) {
        DrawItem& it = items.emplace_back(item);
        it.material = m;
        it.queue = m ? m->renderQueue() : queueWithoutMaterial;
        // With a material its shader decides, whatever the queue number; only without one does the
        // 2500 threshold apply.
        it.transparent = m ? m->shader()->transparent() : it.queue >= 2500;
        it.sortingOrder = renderer.sortingOrder;
        // A material with no main texture leaves the item's own texture in place.
        if (m && !(item.flags & kDrawKeepTexture))
            if (Texture* t = m->mainTexture()) it.texture = t;
    };
    if (renderer.sharedMaterials.empty()) {
        add(nullptr);
    } else {
        for (auto& m : renderer.sharedMaterials) add(m.get());
    }
}

void DrawList::DrawingOrder(std::vector<uint32_t>& order) const {
    order.resize(items.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t ia, uint32_t ib) {
        const DrawItem& a = items[ia];
        const DrawItem& b = items[ib];
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.transparent != b.transparent) return !a.transparent;
        if (a.transparent) {
            if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
            return a.distance > b.distance;
        }
        // Opaque items ignore sortingOrder. Nearest first lets the depth test reject hidden pixels
        // behind them.
        return a.distance < b.distance;
    });
}

}  // namespace skarvel
