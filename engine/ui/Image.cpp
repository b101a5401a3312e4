#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/detail/SpriteAtlas.h"

namespace skarvel {

namespace {

// Canvas units per sprite texel: a sprite at 100 texels per unit draws one unit per texel.
float UnitsPerTexel(const Sprite& s) { return 100.0f / (s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 100.0f); }

// The sprite's part of its texture in 0..1.
Rect SpriteUv(const Sprite* s) {
    Texture2D* tex = s ? s->texture() : nullptr;
    if (!tex) return Rect(0, 0, 1, 1);
    Vector4 r = s->textureRect();
    float tw = float(std::max(1, tex->width())), th = float(std::max(1, tex->height()));
    return Rect(r.x / tw, r.y / th, r.z / tw, r.w / th);
}

Vector2 Lerp(const Rect& r, Vector2 t) { return {r.x + r.width * t.x, r.y + r.height * t.y}; }

// The box shrunk to the sprite's aspect, centred.
Rect FitAspect(const Rect& box, const Sprite* s) {
    if (!s) return box;
    Vector4 tr = s->textureRect();
    if (tr.z <= 0 || tr.w <= 0 || box.width <= 0 || box.height <= 0) return box;
    float aspect = tr.z / tr.w;
    if (box.width / box.height > aspect) {
        float w = box.height * aspect;
        return Rect(box.x + (box.width - w) * 0.5f, box.y, w, box.height);
    }
    float h = box.width / aspect;
    return Rect(box.x, box.y + (box.height - h) * 0.5f, box.width, h);
}

// One quarter of a radial fill: the part of the parallelogram p + s·a + t·b (s, t in 0..1)
// swept from the a side towards the b side by `fraction` of a right angle, in normalized box
// coordinates, so that the diagonal is reached at half.
void RadialQuarter(UiDrawContext& ctx, const Rect& box, const Rect& uv, const Color& c, Vector2 p, Vector2 a,
                   Vector2 b, float fraction) {
    if (fraction <= 0) return;
    Vector2 n[4];
    if (fraction >= 1) {
        n[0] = {0, 0}, n[1] = {1, 0}, n[2] = {1, 1}, n[3] = {0, 1};
    } else {
        float t = std::tan(fraction * float(M_PI) * 0.5f);
        n[0] = {0, 0}, n[1] = {1, 0};
        if (t <= 1) n[2] = n[3] = {1, t};
        else n[2] = {1, 1}, n[3] = {1 / t, 1};
    }
    Vector2 pos[4], tex[4];
    for (int i = 0; i < 4; ++i) {
        Vector2 q = p + a * n[i].x + b * n[i].y;
        pos[i] = Lerp(box, q);
        tex[i] = Lerp(uv, q);
    }
    ctx.AddQuad(pos, tex, c);
}

Vector2 Rotate(Vector2 v, bool clockwise) { return clockwise ? Vector2(v.y, -v.x) : Vector2(-v.y, v.x); }

void Radial(UiDrawContext& ctx, const Rect& box, const Rect& uv, const Color& c, FillMethod method, int origin,
            float amount, bool clockwise) {
    // Pivot and start direction in normalized box coordinates; each quarter spans from the pivot
    // to the box's edge along its two directions.
    Vector2 pivot, start;
    int quarters;
    if (method == FillMethod::Radial90) {
        static const Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        pivot = corners[origin & 3];
        Vector2 in1(pivot.x == 0 ? 1.0f : -1.0f, 0), in2(0, pivot.y == 0 ? 1.0f : -1.0f);
        // Start on the side the sweep turns away from.
        start = Rotate(in1, clockwise) == in2 ? in1 : in2;
        quarters = 1;
    } else if (method == FillMethod::Radial180) {
        static const Vector2 mids[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
        static const Vector2 inward[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        pivot = mids[origin & 3];
        Vector2 in = inward[origin & 3];
        // Along the edge, so that turning once goes inward.
        start = Rotate(in, !clockwise);
        quarters = 2;
    } else {
        static const Vector2 starts[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        pivot = {0.5f, 0.5f};
        start = starts[origin & 3];
        quarters = 4;
    }
    auto reach = [&](Vector2 d) {
        // Distance from the pivot to the box's edge along an axis direction, normalized units.
        if (d.x > 0) return 1 - pivot.x;
        if (d.x < 0) return pivot.x;
        if (d.y > 0) return 1 - pivot.y;
        return pivot.y;
    };
    Vector2 a = start;
    for (int q = 0; q < quarters; ++q) {
        Vector2 b = Rotate(a, clockwise);
        float f = std::clamp(amount * float(quarters) - float(q), 0.0f, 1.0f);
        RadialQuarter(ctx, box, uv, c, pivot, a * reach(a), b * reach(b), f);
        a = b;
    }
}

}  // namespace

void UiImage::SetSprite(Sprite* s) {
    if (sprite.get() == s) return;
    sprite = s;
    SetDrawDirty();
}

void UiImage::SetFillAmount(float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount == fillAmount) return;
    fillAmount = amount;
    SetDrawDirty();
}

float UiImage::minSize(int axis) const {
    const Sprite* s = sprite.get();
    if (!s || type != ImageType::Sliced) return -1;
    float k = UnitsPerTexel(*s);
    return axis == 0 ? (s->border.x + s->border.z) * k : (s->border.y + s->border.w) * k;
}

float UiImage::preferredSize(int axis) const {
    const Sprite* s = sprite.get();
    if (!s) return -1;
    Vector4 r = s->textureRect();
    return (axis == 0 ? r.z : r.w) * UnitsPerTexel(*s);
}

void UiImage::PopulateDraw(UiDrawContext& ctx) const {
    const Sprite* s = sprite.get();
    Rect box = worldRect();
    if (box.width <= 0 || box.height <= 0) return;
    Texture2D* tex = s ? s->texture() : nullptr;
    Rect uv = SpriteUv(s);
    Texture* drawn = tex;
    // Content pictures draw from the shared atlas; pictures made at run time may change often.
    if (tex && !s->texturePath.empty()) ui_atlas::Lookup(tex, drawn, uv);
    ctx.SetTexture(drawn);
    const Color& c = color();
    Vector4 border = s ? s->border : Vector4(0);
    bool hasBorder = border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0;

    if (type == ImageType::Sliced && s && hasBorder) {
        Vector4 tr = s->textureRect();
        if (tr.z <= 0 || tr.w <= 0) return;
        float px = UnitsPerTexel(*s) * ctx.pixelsPerUnit;
        float l = border.x * px, b = border.y * px, r = border.z * px, t = border.w * px;
        // A box smaller than its borders shrinks them in proportion.
        if (l + r > box.width) {
            float k = box.width / (l + r);
            l *= k, r *= k;
        }
        if (b + t > box.height) {
            float k = box.height / (b + t);
            b *= k, t *= k;
        }
        float xs[4] = {box.x, box.x + l, box.x + box.width - r, box.x + box.width};
        float ys[4] = {box.y, box.y + b, box.y + box.height - t, box.y + box.height};
        float us[4] = {uv.x, uv.x + uv.width * border.x / tr.z, uv.x + uv.width * (1 - border.z / tr.z), uv.x + uv.width};
        float vs[4] = {uv.y, uv.y + uv.height * border.y / tr.w, uv.y + uv.height * (1 - border.w / tr.w), uv.y + uv.height};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
                ctx.AddRect(Rect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]),
                            Rect(us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]), c);
            }
        return;
    }

    if (preserveAspect) box = FitAspect(box, s);
    if (type != ImageType::Filled) {
        ctx.AddRect(box, uv, c);
        return;
    }
    float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
        bool h = fillMethod == FillMethod::Horizontal;
        bool fromFar = fillOrigin == 1;  // right or top
        float lo = fromFar ? 1 - amount : 0, hi = fromFar ? 1 : amount;
        Rect pr = box, ur = uv;
        if (h) {
            pr = Rect(box.x + box.width * lo, box.y, box.width * (hi - lo), box.height);
            ur = Rect(uv.x + uv.width * lo, uv.y, uv.width * (hi - lo), uv.height);
        } else {
            pr = Rect(box.x, box.y + box.height * lo, box.width, box.height * (hi - lo));
            ur = Rect(uv.x, uv.y + uv.height * lo, uv.width, uv.height * (hi - lo));
        }
        ctx.AddRect(pr, ur, c);
        return;
    }
    Radial(ctx, box, uv, c, fillMethod, fillOrigin, amount, fillClockwise);
}

}  // namespace skarvel
