#pragma once
// Flat screen-space drawing laid over a camera's picture or the whole screen (the UI): quads in
// canvas pixels (x right, y up from the bottom left of the screen), drawn in order, blended,
// without depth, in batches that share a texture and a clip.
#include <cstdint>
#include <vector>

#include "engine/render/DrawList.h"

namespace skarvel {

struct OverlayBatch {
    Texture* texture = nullptr;  // null: white
    bool glyphs = false;         // coverage in red (text) instead of colour
    uint16_t glyphPage = 0;      // with glyphs and no texture: the glyph atlas page
    bool clipped = false;
    float clip[4] = {0, 0, 0, 0};  // x, y, width, height in the same pixels as the vertices
    uint32_t firstIndex = 0, indexCount = 0;
};

struct OverlayList {
    std::vector<DrawVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<OverlayBatch> batches;
    void Clear() {
        vertices.clear();
        indices.clear();
        batches.clear();
    }
    bool empty() const { return batches.empty(); }
};

}  // namespace skarvel
