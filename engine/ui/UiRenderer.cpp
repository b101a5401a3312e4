/*
 * Turns the enabled canvases into the vertices, indices and batches of an OverlayList. Collect
 * picks the root canvases for one camera, or for the overlay, and sorts them; the Collector then
 * walks each tree, passing alpha and clip down, and files the graphics' quads into pending
 * batches. The quads are copied out batch by batch only after the walk, because an earlier batch
 * may still gain quads once later ones exist. Scratch storage is static and lives between frames,
 * so Collect must not be entered again before it returns.
 */
#include <algorithm>

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/OverlayList.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiDraw.h"

namespace skarvel {

void UiDrawContext::AddQuad(const Vector2 pos[4], const Vector2 uv[4], const Color& c) {
    Color k = c;
    k.a *= alpha;
    for (int i = 0; i < 4; ++i)
        vertices.push_back({pos[i].x, pos[i].y, 0, 0, 0, -1, uv[i].x, uv[i].y, k.r, k.g, k.b, k.a});
    if (glyphs) pages.push_back(glyphPage);
}

void UiDrawContext::AddRect(const Rect& r, const Rect& t, const Color& c) {
    Vector2 pos[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    Vector2 uv[4] = {{t.x, t.y}, {t.x, t.y + t.height}, {t.x + t.width, t.y + t.height}, {t.x + t.width, t.y}};
    AddQuad(pos, uv, c);
}

namespace {

// Canvases in the order they were added; the stable sort in Collect keeps this order where
// sortingOrder is equal.
std::vector<Canvas*> g_canvases;

struct Clip {
    bool on = false;
    Rect rect;
    // Two clips that are off are equal whatever their rects hold, so unclipped graphics can share
    // a batch.
    bool operator==(const Clip& o) const { return on == o.on && (!on || rect == o.rect); }
};

// Width and height stop at zero when the boxes do not meet: x spans 0 to 10 and 20 to 30 give x 20
// and width 0, not -10.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// A batch while it is being filled: its quads are copied into the list once batching is done.
struct Pending {
    Texture* texture = nullptr;
    bool glyphs = false;
    uint16_t page = 0;
    Clip clip;
    Rect bounds;  // what it covers so far, clipped
    std::vector<uint32_t> quads;  // first vertex of each quad in `verts`
};

// Serves one Collect call: Walk descends the tree, Graphic asks for quads and File assigns them to
// batches. It refers to the lasting scratch lists but holds ctx and verts itself until Collect
// moves them back.
struct Collector {
    OverlayList& out;
    UiDrawContext ctx;
    std::vector<DrawVertex> verts;
    // Batches in use are the first `used`; the rest keep their storage for later frames.
    std::vector<Pending>& batches;
    // Scratch kept between frames: the quads of the graphic being filed, its glyph pages.
    std::vector<uint32_t>& sel;
    std::vector<uint16_t>& pageOrder;
    size_t used = 0;

    void Graphic(const skarvel::Graphic& g, const RectTransform& rt, float alpha, const Clip& clip) {
        Rect box = rt.worldRect();
        // A graphic whose box lies outside the clip is not even asked for its quads.
        if (clip.on && (clip.rect.width <= 0 || clip.rect.height <= 0 || !clip.rect.Overlaps(box))) return;
        ctx.Reset();
        ctx.alpha = alpha;
        ctx.pixelsPerUnit = rt.pixelsPerUnit();
        g.PopulateDraw(ctx);
        if (ctx.vertices.empty()) return;
        const uint32_t quads = uint32_t(ctx.vertices.size() / 4);
        // Without a page for each quad there is nothing to split by, so all quads go in together
        // as page 0.
        if (!ctx.glyphs || ctx.pages.size() != quads) {
            sel.clear();
            for (uint32_t q = 0; q < quads; ++q) sel.push_back(q);
            File(0, clip);
            return;
        }
        // Text may use several glyph pages: one part per page, in the order they first appear.
        pageOrder.clear();
        for (uint16_t p : ctx.pages)
            if (std::find(pageOrder.begin(), pageOrder.end(), p) == pageOrder.end()) pageOrder.push_back(p);
        for (uint16_t p : pageOrder) {
            sel.clear();
            for (uint32_t q = 0; q < quads; ++q)
                if (ctx.pages[q] == p) sel.push_back(q);
            File(p, clip);
        }
    }

    // Files the quads of `ctx` listed in `sel` into a batch.
    void File(uint16_t page, const Clip& clip) {
        // What they cover: their vertices' bounds (text may overflow its box), clipped.
        const DrawVertex& first = ctx.vertices[size_t(sel[0]) * 4];
        float x0 = first.px, x1 = x0, y0 = first.py, y1 = y0;
        for (uint32_t q : sel)
            for (size_t v = size_t(q) * 4; v < size_t(q) * 4 + 4; ++v) {
                const DrawVertex& d = ctx.vertices[v];
                x0 = std::min(x0, d.px), x1 = std::max(x1, d.px);
                y0 = std::min(y0, d.py), y1 = std::max(y1, d.py);
            }
        Rect cover(x0, y0, x1 - x0, y1 - y0);
        if (clip.on) {
            cover = Intersect(cover, clip.rect);
            // Quads clipped away entirely are dropped here, before they can open a batch or widen
            // the bounds of one.
            if (cover.width <= 0 || cover.height <= 0) return;
        }
        // The latest batch it may join: none after the last batch it overlaps may be skipped.
        size_t floor = 0;
        // With batches 0 to 3 and the last overlap at 1, floor is 1 and the search below tries 3,
        // 2 and 1. Joining 1 itself keeps the order, because the new quads are appended after its
        // own; joining 0 would draw them under batch 1. Without an overlap, floor stays 0 and
        // every batch is open.
        for (size_t i = used; i-- > 0;)
            if (batches[i].bounds.Overlaps(cover)) {
                floor = i;
                break;
            }
        Pending* into = nullptr;
        for (size_t i = used; i-- > floor;) {
            Pending& b = batches[i];
            if (b.texture == ctx.texture && b.glyphs == ctx.glyphs && b.page == page && b.clip == clip) {
                into = &b;
                break;
            }
        }
        if (!into) {
            // A leftover batch is reused for its quad storage, so each of its fields must be set
            // again here.
            if (used == batches.size()) batches.emplace_back();
            into = &batches[used++];
            into->texture = ctx.texture, into->glyphs = ctx.glyphs, into->page = page, into->clip = clip;
            into->bounds = cover;
            into->quads.clear();
        } else {
            // Grows to the box around both, gaps included; this can make a later graphic seem to
            // overlap, but never hides a real overlap.
            Rect& u = into->bounds;
            float ux0 = std::min(u.x, cover.x), uy0 = std::min(u.y, cover.y);
            float ux1 = std::max(u.x + u.width, cover.x + cover.width), uy1 = std::max(u.y + u.height, cover.y + cover.height);
            u = Rect(ux0, uy0, ux1 - ux0, uy1 - uy0);
        }
        for (uint32_t q : sel) {
            into->quads.push_back(uint32_t(verts.size()));
            auto from = ctx.vertices.begin() + std::ptrdiff_t(q) * 4;
            verts.insert(verts.end(), from, from + 4);
        }
    }

    // The frame around the selection while the keys steer: drawn after the selection's own
    // content, so nothing inside it covers the frame.
    void Outline(const RectTransform& rt, float alpha, const Clip& clip) {
        const Rect r = rt.worldRect();
        // At 2 pixels per unit w is 18 and inner 6; at 0.2 w is held at 4 and inner is about 1.3.
        // Together the two frames reach w + inner beyond the box.
        const float w = std::max(4.0f, 9.0f * rt.pixelsPerUnit());
        const float inner = std::max(1.0f, w / 3.0f);
        ctx.Reset();
        ctx.alpha = alpha;
        const Rect uv(0, 0, 1, 1);
        // The bottom and top strips take the corners and the side strips only the height of b, so
        // no pixel is blended twice when alpha is below 1.
        auto frame = [&](const Rect& b, float t, const Color& c) {
            ctx.AddRect(Rect(b.x - t, b.y - t, b.width + 2 * t, t), uv, c);
            ctx.AddRect(Rect(b.x - t, b.y + b.height, b.width + 2 * t, t), uv, c);
            ctx.AddRect(Rect(b.x - t, b.y, t, b.height), uv, c);
            ctx.AddRect(Rect(b.x + b.width, b.y, t, b.height), uv, c);
        };
        frame(Rect(r.x - inner, r.y - inner, r.width + 2 * inner, r.height + 2 * inner), w, Color(1.0f, 0.78f, 0.1f, 1.0f));
        frame(r, inner, Color(0.24f, 0.14f, 0.05f, 1.0f));
        sel.clear();
        for (uint32_t q = 0; q < uint32_t(ctx.vertices.size() / 4); ++q) sel.push_back(q);
        File(0, clip);
    }

    // Collect sets this only while keyNavigation is on; null matches no object, so no frame is
    // drawn.
    const Object* highlighted = nullptr;

    void Walk(const Transform& t, float alpha, Clip clip) {
        const Object* o = t.object();
        if (!o->activeInHierarchy()) return;
        if (o == highlighted) {
            const Clip outside = clip;  // the frame lies outside the box: its own mask does not cut it
            // WalkInside changes alpha and clip in place, so afterwards alpha includes the
            // object's own group, while outside still holds the clip from above.
            WalkInside(t, alpha, clip);
            if (const RectTransform* rt = RectTransform::Of(o); rt && alpha > 0) Outline(*rt, alpha, outside);
            return;
        }
        WalkInside(t, alpha, clip);
    }

    void WalkInside(const Transform& t, float& alpha, Clip& clip) {
        const Object* o = t.object();
        if (const RectTransform* rt = RectTransform::Of(o)) {
            // A group alpha of 0.5 under an inherited 0.5 gives 0.25; with ignoreParentGroups it
            // stays 0.5.
            if (const CanvasGroup* g = rt->canvasGroup(); g && g->isActiveAndEnabled())
                alpha = g->ignoreParentGroups ? g->alpha : alpha * g->alpha;
            if (alpha <= 0) return;
            // Applied before the object's own graphic, so the mask cuts that as well as the
            // children.
            if (const RectMask* m = rt->rectMask(); m && m->isActiveAndEnabled()) {
                Rect r = m->clipRect();
                clip.rect = clip.on ? Intersect(clip.rect, r) : r;
                clip.on = true;
            }
            if (const skarvel::Graphic* g = rt->graphic(); g && g->isActiveAndEnabled()) Graphic(*g, *rt, alpha, clip);
        }
        // Children follow the object's own graphic, so they are drawn over it. An object without a
        // RectTransform passes alpha and clip on unchanged.
        for (const Transform* c : t.children()) Walk(*c, alpha, clip);
    }
};

}  // namespace

namespace ui_draw {

void AddCanvas(Canvas* c) {
    if (std::find(g_canvases.begin(), g_canvases.end(), c) == g_canvases.end()) g_canvases.push_back(c);
}
void RemoveCanvas(Canvas* c) { g_canvases.erase(std::remove(g_canvases.begin(), g_canvases.end(), c), g_canvases.end()); }
void ResetRegistry() { g_canvases.clear(); }

void Collect(const Camera* camera, OverlayList& out) {
    static std::vector<Canvas*> roots;
    roots.clear();
    for (Canvas* c : g_canvases) {
        if (c->destroyed() || !c->isActiveAndEnabled() || c->object()->isTemplate() || !c->isRootCanvas()) continue;
        bool overCamera = c->renderMode == CanvasRenderMode::ScreenSpaceCamera && c->worldCamera.get();
        // A camera-space canvas whose camera is gone or off draws as an overlay.
        if (overCamera) {
            const Camera* cam = c->worldCamera.get();
            if (!cam->isActiveAndEnabled()) overCamera = false;
            // By now overCamera tells how the canvas will really draw, and it must match the pass
            // asked for: a canvas with an active camera is left out of the overlay pass, and one
            // whose camera is off is left out of every camera's pass.
            if (overCamera != (camera != nullptr) || (camera && cam != camera)) continue;
        } else if (camera) {
            continue;
        }
        roots.push_back(c);
    }
    if (roots.empty()) return;
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });

    static std::vector<Pending> batches;
    static std::vector<DrawVertex> verts;
    verts.clear();
    static UiDrawContext ctx;  // its vertex storage stays between frames
    static std::vector<uint32_t> sel;
    static std::vector<uint16_t> pageOrder;
    // Moving lends the storage without copying; both are moved back at the end, or the next frame
    // would have to allocate it again.
    Collector col{out, std::move(ctx), std::move(verts), batches, sel, pageOrder};
    if (const EventSystem* es = EventSystem::current(); es && es->keyNavigation())
        col.highlighted = es->currentSelectedGameObject();
    for (Canvas* c : roots) col.Walk(c->transform(), 1.0f, Clip{});
    out.vertices.reserve(out.vertices.size() + col.verts.size());
    for (size_t bi = 0; bi < col.used; ++bi) {
        const Pending& b = batches[bi];
        OverlayBatch ob;
        ob.texture = b.texture;
        ob.glyphs = b.glyphs;
        ob.glyphPage = b.page;
        ob.clipped = b.clip.on;
        ob.clip[0] = b.clip.rect.x, ob.clip[1] = b.clip.rect.y, ob.clip[2] = b.clip.rect.width, ob.clip[3] = b.clip.rect.height;
        ob.firstIndex = uint32_t(out.indices.size());
        for (uint32_t q : b.quads) {
            // Counts what out already holds, so the indices stay right when the list is not empty.
            // With base 8 a quad gets 8, 9, 10 and 8, 10, 11: two triangles that share the
            // diagonal from its first to its third corner.
            uint32_t base = uint32_t(out.vertices.size());
            for (int k = 0; k < 4; ++k) out.vertices.push_back(col.verts[q + uint32_t(k)]);
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(base + i);
        }
        ob.indexCount = uint32_t(out.indices.size()) - ob.firstIndex;
        out.batches.push_back(ob);
    }
    verts = std::move(col.verts);
    ctx = std::move(col.ctx);
}

}  // namespace ui_draw

}  // namespace skarvel
