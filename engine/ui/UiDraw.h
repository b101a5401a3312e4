#pragma once
// How graphics hand the UI renderer what they draw, and the renderer itself.
//
// Every frame the renderer walks each root canvas (lowest sortingOrder first, ties in the order
// the canvases were enabled) in hierarchy order, asks each enabled graphic on an active object
// for its quads (Graphic::PopulateDraw), multiplies in the canvas groups' alpha, clips to the
// rect masks above, and batches: a graphic joins the latest batch with its texture and clip that
// comes after every batch it overlaps, so drawing order is kept wherever the result could show it.
// Overlay canvases are drawn over the whole screen after the last camera; camera-space canvases
// right after their camera's picture (on top of it: planeDistance does not depth-test the UI).
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/DrawList.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

class Camera;
class Canvas;
class Texture;
struct OverlayList;

// What one graphic draws: quads in screen pixels with one texture.
struct UiDrawContext {
    // Multiplied into every colour's alpha (the canvas groups above).
    float alpha = 1.0f;
    // Screen pixels per unit of the graphic's box.
    float pixelsPerUnit = 1.0f;

    // Sets the texture the quads sample (null: white); `glyphs` when it holds coverage in red.
    void SetTexture(Texture* t, bool glyphs = false) {
        texture = t;
        this->glyphs = glyphs;
    }
    // Corners bottom-left, top-left, top-right, bottom-right.
    void AddQuad(const Vector2 pos[4], const Vector2 uv[4], const Color& c);
    void AddRect(const Rect& pos, const Rect& uv, const Color& c);

    // Glyph quads name their atlas page: set before adding each quad.
    uint16_t glyphPage = 0;

    // Filled in by the above; read by the renderer.
    Texture* texture = nullptr;
    bool glyphs = false;
    std::vector<DrawVertex> vertices;  // four per quad
    std::vector<uint16_t> pages;       // one per quad, glyphs only
    void Reset() {
        texture = nullptr;
        glyphs = false;
        glyphPage = 0;
        vertices.clear();
        pages.clear();
    }
};

namespace ui_draw {
// Fills `out` with the canvases that draw over `camera` (null: the overlay canvases).
void Collect(const Camera* camera, OverlayList& out);
// Canvas bookkeeping (canvases add and remove themselves when enabled and disabled).
void AddCanvas(Canvas* c);
void RemoveCanvas(Canvas* c);
void ResetRegistry();
}  // namespace ui_draw

}  // namespace skarvel
