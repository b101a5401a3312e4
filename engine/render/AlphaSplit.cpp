#include "engine/render/AlphaSplit.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace skarvel {

namespace {

// Texels looked at beside a strip: bilinear taps reach one texel out, one more for safety.
constexpr int kMargin = 2;
// Texture columns per strip: pieces follow the picture's outline this closely.
constexpr int kStripTexels = 32;

int Wrap(int i, int n, bool wrap) { return wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); }

// The texture cut into vertical strips. Up each strip (its columns and a margin beside them), the
// texels are opaque below one height and clear above another (texture v up to which, and from
// which, a bilinear lookup reads only such texels); between the two, anything. The heights are
// kept at the strip edges, the lower (higher) of the two strips meeting there, so that the pieces
// of neighbouring strips meet corner to corner and no crack can open between them.
struct Coverage {
    int strips = 1, height = 1;
    bool wrapU = true, wrapV = true;
    std::vector<bool> opaqueBottom, clearTop;    // per strip: some rows of each kind there at all
    std::vector<float> opaqueEdge, clearEdge;    // per strip edge, strips + 1 of them
};

Coverage Analyse(const Texture2D& t) {
    const int w = t.width(), h = t.height();
    const std::vector<uint8_t>& px = t.pixels();
    Coverage c;
    c.height = h;
    c.wrapU = c.wrapV = t.wrapMode == TextureWrapMode::Repeat;
    c.strips = std::clamp((w + kStripTexels - 1) / kStripTexels, 1, 64);
    const float fh = float(h), eps = 0.01f / fh, lowest = 0.5f / fh, highest = (fh - 0.5f) / fh;
    std::vector<float> opaque(size_t(c.strips)), clear(size_t(c.strips));
    c.opaqueBottom.resize(size_t(c.strips));
    c.clearTop.resize(size_t(c.strips));
    for (int s = 0; s < c.strips; ++s) {
        const int x0 = s * w / c.strips, x1 = (s + 1) * w / c.strips;
        auto row = [&](int y, uint8_t& lo, uint8_t& hi) {
            lo = 255, hi = 0;
            for (int x = x0 - kMargin; x < x1 + kMargin; ++x) {
                uint8_t a = px[(size_t(y) * size_t(w) + size_t(Wrap(x, w, c.wrapU))) * 4 + 3];
                lo = std::min(lo, a);
                hi = std::max(hi, a);
            }
        };
        uint8_t lo, hi;
        int opaqueRows = 0, clearFrom = h;
        while (opaqueRows < h && (row(opaqueRows, lo, hi), lo == 255)) ++opaqueRows;
        while (clearFrom > opaqueRows && (row(clearFrom - 1, lo, hi), hi == 0)) --clearFrom;
        c.opaqueBottom[size_t(s)] = opaqueRows > 0;
        c.clearTop[size_t(s)] = clearFrom < h;
        // A lookup at v reads rows floor(v h - 0.5) and the one above.
        opaque[size_t(s)] = std::clamp((float(opaqueRows) - 0.5f) / fh - eps, lowest, highest);
        clear[size_t(s)] = std::clamp((float(clearFrom) + 0.5f) / fh + eps, lowest, highest);
    }
    c.opaqueEdge.resize(size_t(c.strips) + 1);
    c.clearEdge.resize(size_t(c.strips) + 1);
    for (int e = 0; e <= c.strips; ++e) {
        int left = e - 1, right = e;
        if (c.wrapU) {
            left = Wrap(left, c.strips, true);
            right = Wrap(right, c.strips, true);
        } else {
            left = std::clamp(left, 0, c.strips - 1);
            right = std::clamp(right, 0, c.strips - 1);
        }
        c.opaqueEdge[size_t(e)] = std::min(opaque[size_t(left)], opaque[size_t(right)]);
        c.clearEdge[size_t(e)] = std::max(clear[size_t(left)], clear[size_t(right)]);
    }
    return c;
}

struct V {
    Vector3 p, n;
    Vector2 uv, uv2;
    Color c;
};

V Lerp(const V& a, const V& b, float t) {
    return {a.p + (b.p - a.p) * t, a.n + (b.n - a.n) * t, a.uv + (b.uv - a.uv) * t, a.uv2 + (b.uv2 - a.uv2) * t,
            Color(a.c.r + (b.c.r - a.c.r) * t, a.c.g + (b.c.g - a.c.g) * t, a.c.b + (b.c.b - a.c.b) * t,
                  a.c.a + (b.c.a - a.c.a) * t)};
}

// Where the edge a-b meets uv[axis] == at. The ends are put in one order, so that the two
// polygons sharing an edge make the very same vertex and no crack opens between them.
bool Before(const V& a, const V& b) {
    if (a.uv.x != b.uv.x) return a.uv.x < b.uv.x;
    if (a.uv.y != b.uv.y) return a.uv.y < b.uv.y;
    if (a.p.x != b.p.x) return a.p.x < b.p.x;
    return a.p.y < b.p.y;
}

V Cut(const V& a, const V& b, int axis, float at) {
    const bool swap = Before(b, a);
    const V& lo = swap ? b : a;
    const V& hi = swap ? a : b;
    float d = hi.uv[axis] - lo.uv[axis];
    float t = d != 0 ? (at - lo.uv[axis]) / d : 0.0f;
    if (t <= 0) return lo;
    if (t >= 1) return hi;
    V v = Lerp(lo, hi, t);
    v.uv[axis] = at;
    return v;
}

// A boundary in texture space: v along a straight line from (u0, v0) to (u1, v1), or u == at.
struct Line {
    bool alongU = false;  // the line u == at
    float at = 0;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 0;
    static Line U(float at) { return {true, at, 0, 0, 1, 0}; }
    static Line Flat(float at) { return {false, 0, 0, at, 1, at}; }
    static Line Slope(float u0, float v0, float u1, float v1) { return {false, 0, u0, v0, u1, v1}; }
    // The line's v at u; its ends exactly at its ends, and level beyond them (a clamped
    // texture's outer strips reach out that way).
    float VAt(float u) const {
        if (u <= u0 || v0 == v1) return v0;
        if (u >= u1) return v1;
        return v0 + (v1 - v0) * (u - u0) / (u1 - u0);
    }
    float Side(const V& p) const { return alongU ? p.uv.x - at : p.uv.y - VAt(p.uv.x); }
    V Meet(const V& a, const V& b) const {
        if (alongU) return Cut(a, b, 0, at);
        // An edge of constant u meets the line at the line's v there: both strips beside a strip
        // edge cut it at the same point.
        if (a.uv.x == b.uv.x) return Cut(a, b, 1, VAt(a.uv.x));
        const bool swap = Before(b, a);
        const V& lo = swap ? b : a;
        const V& hi = swap ? a : b;
        float fl = Side(lo), fh = Side(hi);
        float t = fl != fh ? fl / (fl - fh) : 0.0f;
        if (t <= 0) return lo;
        if (t >= 1) return hi;
        return Lerp(lo, hi, t);
    }
};

// Keeps the part of a convex polygon on or above `lo` and below `hi` (the upper side open, so that a
// polygon lying along a boundary goes to one side only).
void Clip(const std::vector<V>& in, const Line& lo, const Line& hi, std::vector<V>& out, std::vector<V>& scratch) {
    auto pass = [](const std::vector<V>& src, std::vector<V>& dst, const Line& line, bool keepAbove) {
        dst.clear();
        const size_t n = src.size();
        for (size_t i = 0; i < n; ++i) {
            const V& a = src[i];
            const V& b = src[(i + 1) % n];
            float sa = line.Side(a), sb = line.Side(b);
            bool ina = keepAbove ? sa >= 0 : sa < 0;
            bool inb = keepAbove ? sb >= 0 : sb < 0;
            if (ina) dst.push_back(a);
            if (ina != inb) dst.push_back(line.Meet(a, b));
        }
    };
    pass(in, scratch, lo, true);
    if (scratch.size() < 3) {
        out.clear();
        return;
    }
    pass(scratch, out, hi, false);
    if (out.size() < 3) out.clear();
}

struct Builder {
    std::vector<Vector3> p, n;
    std::vector<Vector2> uv, uv2;
    std::vector<Color> c;
    std::vector<int> tri;

    void Add(const std::vector<V>& poly) {
        const Vector3 area = glm::cross(poly[1].p - poly[0].p, poly.back().p - poly[0].p);
        if (poly.size() == 3 && glm::dot(area, area) <= 0.0f) return;
        const int base = int(p.size());
        for (const V& v : poly) {
            p.push_back(v.p);
            n.push_back(v.n);
            uv.push_back(v.uv);
            uv2.push_back(v.uv2);
            c.push_back(v.c);
        }
        for (int i = 1; i + 1 < int(poly.size()); ++i) {
            Vector3 e = glm::cross(poly[size_t(i)].p - poly[0].p, poly[size_t(i) + 1].p - poly[0].p);
            if (glm::dot(e, e) <= 0.0f) continue;  // collinear points left by a cut
            tri.insert(tri.end(), {base, base + i, base + i + 1});
        }
    }

    void Into(Mesh& m, const Mesh& source) {
        m.Clear();
        m.SetVertices(std::move(p));
        if (!source.normals().empty()) m.SetNormals(std::move(n));
        m.SetUV(std::move(uv));
        if (!source.uv2().empty()) m.SetUV2(std::move(uv2));
        if (!source.colors().empty()) m.SetColors(std::move(c));
        m.SetTriangles(std::move(tri));
    }
};

}  // namespace

bool SplitMeshByAlpha(const Mesh& source, const Texture2D& texture, Mesh& opaque, Mesh& blended) {
    opaque.Clear();
    blended.Clear();
    const auto& pos = source.vertices();
    const auto& uvs = source.uv();
    if (uvs.size() < pos.size() || !texture.EnsurePixels() || texture.width() <= 0 || texture.height() <= 0)
        return false;
    const auto& cols = source.colors();
    for (size_t i = 0; i < pos.size() && i < cols.size(); ++i)
        if (cols[i].a < 1.0f) return false;

    const Coverage cover = Analyse(texture);
    const auto& nor = source.normals();
    const auto& uv2 = source.uv2();
    auto vertex = [&](int i) {
        size_t k = size_t(i);
        return V{pos[k], k < nor.size() ? nor[k] : Vector3(0, 0, -1), uvs[k], k < uv2.size() ? uv2[k] : Vector2(0),
                 k < cols.size() ? cols[k] : Color::white()};
    };
    constexpr float kFar = 1e30f;  // a clamped texture's outer bands reach this far
    const float strips = float(cover.strips), h = float(cover.height);
    const float lowest = 0.5f / h, highest = (h - 0.5f) / h;
    Builder out[2];
    std::vector<V> tri(3), inStrip, inPiece, scratch;
    struct Piece {
        Line lo, hi;
        bool opaque;
    };
    std::vector<Piece> pieces;
    const auto& t = source.triangles();
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        if (std::max({t[i], t[i + 1], t[i + 2]}) >= int(pos.size()) || std::min({t[i], t[i + 1], t[i + 2]}) < 0) continue;
        for (int k = 0; k < 3; ++k) tri[size_t(k)] = vertex(t[i + size_t(k)]);
        float u0 = std::min({tri[0].uv.x, tri[1].uv.x, tri[2].uv.x}), u1 = std::max({tri[0].uv.x, tri[1].uv.x, tri[2].uv.x});
        float v0 = std::min({tri[0].uv.y, tri[1].uv.y, tri[2].uv.y}), v1 = std::max({tri[0].uv.y, tri[1].uv.y, tri[2].uv.y});
        int ku0 = 0, ku1 = 0, kv0 = 0, kv1 = 0;
        if (cover.wrapU) ku0 = int(std::floor(u0)), ku1 = int(std::floor(u1));
        // A repeat of the texture in v runs from its lowest opaque point to the next repeat's.
        if (cover.wrapV) kv0 = int(std::floor(v0 - lowest)), kv1 = int(std::floor(v1 - lowest));
        for (int ku = ku0; ku <= ku1; ++ku) {
            // A clamped texture's outer bands (s = -1 and s = strips) repeat its edge columns.
            const int sFirst = cover.wrapU ? 0 : -1, sLast = cover.wrapU ? cover.strips - 1 : cover.strips;
            for (int s = sFirst; s <= sLast; ++s) {
                float lo = s < 0 ? -kFar : float(ku) + float(s) / strips;
                float hi = s >= cover.strips ? kFar : float(ku) + float(s + 1) / strips;
                if (hi < u0 || lo > u1) continue;
                Clip(tri, Line::U(lo), Line::U(hi), inStrip, scratch);
                if (inStrip.empty()) continue;
                // The strip's limits as lines between its edges (u of the edges in this repeat);
                // level over the outer bands.
                const size_t st = size_t(std::clamp(s, 0, cover.strips - 1));
                size_t e0 = size_t(std::max(s, 0)), e1 = size_t(std::min(s + 1, cover.strips));
                if (s >= cover.strips) e0 = e1;
                const float eu0 = s < 0 ? 0.0f : float(ku) + float(e0) / strips, eu1 = float(ku) + float(e1) / strips;
                const size_t e = e0;
                for (int kv = kv0; kv <= kv1; ++kv) {
                    const float base = float(kv);
                    Line opaqueTop = Line::Slope(eu0, base + cover.opaqueEdge[e], eu1, base + cover.opaqueEdge[e1]);
                    Line clearBottom = Line::Slope(eu0, base + cover.clearEdge[e], eu1, base + cover.clearEdge[e1]);
                    pieces.clear();
                    if (cover.wrapV) {
                        Line start = Line::Flat(base + lowest), end = Line::Flat(base + highest);
                        pieces.push_back({start, opaqueTop, true});
                        pieces.push_back({opaqueTop, clearBottom, false});
                        pieces.push_back({end, Line::Flat(base + 1.0f + lowest), false});
                    } else {
                        Line bottom = Line::Flat(-kFar), top = Line::Flat(kFar);
                        const bool solid = cover.opaqueBottom[st], open = cover.clearTop[st];
                        if (solid) pieces.push_back({bottom, opaqueTop, true});
                        pieces.push_back({solid ? opaqueTop : bottom, open ? clearBottom : top, false});
                    }
                    for (const Piece& piece : pieces) {
                        Clip(inStrip, piece.lo, piece.hi, inPiece, scratch);
                        if (!inPiece.empty()) out[piece.opaque ? 0 : 1].Add(inPiece);
                    }
                }
            }
        }
    }
    out[0].Into(opaque, source);
    out[1].Into(blended, source);
    return true;
}

}  // namespace skarvel
