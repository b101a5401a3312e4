/*
 * Packs small textures into at most four shared pages the first time each is looked up, and maps a
 * part of the source onto its page. Lookup keeps one slot per source pointer, asks Place for room
 * when the slot is new or out of date, and uploads the page's pixels if Place has just written to
 * them. Slots refer to pages by index, so the slot map, the page list and the dirty flags have to
 * be cleared together, as Reset does.
 */
#include "engine/ui/detail/SpriteAtlas.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Texture.h"

namespace skarvel::ui_atlas {

namespace {

constexpr int kPage = 1024;
constexpr int kLargest = 256;  // pictures larger than this keep their own texture
constexpr int kPad = 2;        // edge texels repeated around each picture, for bilinear sampling
constexpr int kMaxPages = 4;

struct Page {
    std::unique_ptr<Texture2D> texture;
    std::vector<uint8_t> pixels;
    // Shelf packing: rows of pictures, left to right.
    int shelfY = 0, shelfH = 0, x = 0;
};

// x, y is the picture's own corner inside its padding. A source that was refused keeps its slot
// with page -1, so it isn't tried again until its version changes.
struct Slot {
    Ref<Texture2D> source;
    uint64_t version = 0;
    int page = -1;  // -1: not packed
    int x = 0, y = 0, w = 0, h = 0;
};

std::vector<Page> g_pages;
std::unordered_map<const Texture2D*, Slot> g_slots;
bool g_dirty[kMaxPages] = {};

// x0, y0 is where the picture itself starts, so the loops write kPad texels before it; Place
// leaves that room. Clamping the source coordinate repeats the border texels and needs a picture
// of at least 1x1, which Lookup checks first.
void Copy(Page& p, const Texture2D& src, int x0, int y0) {
    int w = src.width(), h = src.height();
    const std::vector<uint8_t>& s = src.pixels();
    for (int y = -kPad; y < h + kPad; ++y) {
        int sy = std::clamp(y, 0, h - 1);
        for (int x = -kPad; x < w + kPad; ++x) {
            int sx = std::clamp(x, 0, w - 1);
            const uint8_t* from = &s[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
            uint8_t* to = &p.pixels[(size_t(y0 + y) * kPage + size_t(x0 + x)) * 4];
            to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = from[3];
        }
    }
}

// Takes the first page with room, adding one when all the others refuse. A picture of at most
// kLargest plus padding always fits an empty page, so the loop ends there or at the page limit.
bool Place(Slot& slot, const Texture2D& src) {
    int w = src.width() + 2 * kPad, h = src.height() + 2 * kPad;
    for (size_t i = 0;; ++i) {
        if (i == g_pages.size()) {
            if (g_pages.size() >= size_t(kMaxPages)) return false;
            Page p;
            p.pixels.assign(size_t(kPage) * kPage * 4, 0);
            p.texture = std::make_unique<Texture2D>(kPage, kPage);
            p.texture->name = "ui sprite atlas";
            p.texture->wrapMode = TextureWrapMode::Clamp;
            g_pages.push_back(std::move(p));
        }
        Page& p = g_pages[i];
        // A 256 wide picture takes 260 with padding: three fill 780 of a shelf, and a fourth would
        // reach 1040, so it opens a new shelf above the tallest picture of this one.
        if (p.x + w > kPage) p.shelfY += p.shelfH, p.shelfH = 0, p.x = 0;
        if (p.shelfY + h > kPage) continue;
        slot.page = int(i);
        slot.x = p.x + kPad, slot.y = p.shelfY + kPad, slot.w = src.width(), slot.h = src.height();
        p.x += w;
        p.shelfH = std::max(p.shelfH, h);
        Copy(p, src, slot.x, slot.y);
        g_dirty[i] = true;
        return true;
    }
}

}  // namespace

bool Lookup(Texture2D* source, Texture*& page, Rect& uv) {
    if (!source) return false;
    auto [it, fresh] = g_slots.try_emplace(source);
    Slot& slot = it->second;
    if (!fresh && (slot.source.get() != source || slot.version != source->version())) {
        // Another texture at the same address, or new pixels: pack again (the old place is lost).
        slot = Slot{};
        fresh = true;
    }
    if (fresh) {
        slot.source = Ref<Texture2D>(source);
        slot.version = source->version();
        if (source->filterMode != FilterMode::Point && source->width() > 0 && source->height() > 0 &&
            source->width() <= kLargest && source->height() <= kLargest && source->EnsurePixels())
            Place(slot, *source);
    }
    // page and uv are still untouched here, so the caller can go on to draw from the source with
    // them.
    if (slot.page < 0) return false;
    Page& p = g_pages[size_t(slot.page)];
    if (g_dirty[slot.page]) {
        g_dirty[slot.page] = false;
        p.texture->SetPixels32(p.pixels, kPage, kPage);
    }
    page = p.texture.get();
    float k = 1.0f / float(kPage);
    // For a 64 wide picture at slot.x 2, uv.x 0.5 becomes (2 + 32) / 1024 and uv.width 0.5 becomes
    // 32 / 1024.
    uv = Rect((float(slot.x) + uv.x * float(slot.w)) * k, (float(slot.y) + uv.y * float(slot.h)) * k,
              uv.width * float(slot.w) * k, uv.height * float(slot.h) * k);
    return true;
}

void Reset() {
    g_slots.clear();
    g_pages.clear();
    for (bool& d : g_dirty) d = false;
}

}  // namespace skarvel::ui_atlas
