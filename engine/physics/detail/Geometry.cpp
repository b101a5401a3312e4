#include "engine/physics/detail/Geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/core/Log.h"

namespace skarvel::detail {

namespace {

// The solver welds vertices closer than half its linear slop (0.005) and rejects hulls below
// a tiny area; stay clear of both.
constexpr float kWeld = 0.003f;
constexpr float kMinArea = 1e-5f;

float Cross(const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; }

// Turn at b on the way a -> b -> c, relative to the lengths involved (0 for collinear points).
float Turn(const Vector2& a, const Vector2& b, const Vector2& c) {
    Vector2 u = b - a, v = c - b;
    float scale = glm::length(u) * glm::length(v);
    return scale > 0 ? Cross(u, v) / scale : 0.0f;
}

constexpr float kCollinear = 1e-6f;

std::vector<Vector2> Clean(const std::vector<Vector2>& in) {
    std::vector<Vector2> p;
    for (const Vector2& v : in) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
        if (!p.empty() && glm::distance(p.back(), v) <= 1e-6f) continue;
        p.push_back(v);
    }
    while (p.size() > 1 && glm::distance(p.front(), p.back()) <= 1e-6f) p.pop_back();
    bool removed = true;
    while (removed && p.size() >= 3) {
        removed = false;
        for (size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
            const Vector2& a = p[(i + p.size() - 1) % p.size()];
            const Vector2& c = p[(i + 1) % p.size()];
            if (std::fabs(Turn(a, p[i], c)) <= kCollinear && glm::dot(p[i] - a, c - p[i]) >= 0) {
                p.erase(p.begin() + long(i));
                removed = true;
                --i;
            }
        }
    }
    return p;
}

bool InTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
    // Inclusive of the edges, so a vertex touching an ear's edge blocks the ear.
    const float e = -1e-7f;
    float d1 = Cross(b - a, p - a), d2 = Cross(c - b, p - b), d3 = Cross(a - c, p - c);
    float s = std::max({glm::length(b - a), glm::length(c - b), glm::length(a - c)});
    float tol = e * s;
    return d1 >= tol && d2 >= tol && d3 >= tol;
}

std::vector<std::vector<int>> Triangulate(const std::vector<Vector2>& p) {
    std::vector<std::vector<int>> tris;
    std::vector<int> v(p.size());
    for (size_t i = 0; i < p.size(); ++i) v[i] = int(i);
    size_t start = 0;
    while (v.size() > 3) {
        const size_t m = v.size();
        bool clipped = false;
        for (size_t k = 0; k < m; ++k) {
            size_t i = (start + k) % m;
            int a = v[(i + m - 1) % m], b = v[i], c = v[(i + 1) % m];
            float turn = Turn(p[a], p[b], p[c]);
            if (turn <= kCollinear) {
                if (std::fabs(turn) <= kCollinear && glm::dot(p[b] - p[a], p[c] - p[b]) >= 0) {
                    // A straight vertex left over after earlier cuts: drop it, no triangle.
                    v.erase(v.begin() + long(i));
                    start = i;
                    clipped = true;
                    break;
                }
                continue;
            }
            bool empty = true;
            for (int w : v) {
                if (w == a || w == b || w == c) continue;
                if (p[w] == p[a] || p[w] == p[b] || p[w] == p[c]) continue;
                if (InTriangle(p[w], p[a], p[b], p[c])) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            tris.push_back({a, b, c});
            v.erase(v.begin() + long(i));
            start = i;
            clipped = true;
            break;
        }
        if (!clipped) {
            Log::Warning("Polygon collider: the outline crosses itself; part of it is left out");
            return tris;
        }
    }
    if (v.size() == 3 && Turn(p[v[0]], p[v[1]], p[v[2]]) > kCollinear) tris.push_back({v[0], v[1], v[2]});
    return tris;
}

std::vector<int> DropStraight(const std::vector<int>& piece, const std::vector<Vector2>& p) {
    std::vector<int> out;
    const size_t n = piece.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2& a = p[piece[(i + n - 1) % n]];
        const Vector2& c = p[piece[(i + 1) % n]];
        if (std::fabs(Turn(a, p[piece[i]], c)) > kCollinear) out.push_back(piece[i]);
    }
    return out;
}

bool ConvexIndices(const std::vector<int>& piece, const std::vector<Vector2>& p) {
    const size_t n = piece.size();
    for (size_t i = 0; i < n; ++i)
        if (Turn(p[piece[i]], p[piece[(i + 1) % n]], p[piece[(i + 2) % n]]) < -kCollinear) return false;
    return true;
}

}  // namespace

float SignedArea(const std::vector<Vector2>& poly) {
    double a = 0;
    for (size_t i = 0, n = poly.size(); i < n; ++i) {
        const Vector2& p = poly[i];
        const Vector2& q = poly[(i + 1) % n];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return float(a * 0.5);
}

Vector2 Centroid(const std::vector<Vector2>& poly) {
    double a = 0, cx = 0, cy = 0;
    if (poly.empty()) return {0, 0};
    const Vector2 o = poly[0];
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        Vector2 p = poly[i] - o, q = poly[i + 1] - o;
        double t = double(p.x) * q.y - double(q.x) * p.y;
        a += t;
        cx += t * (p.x + q.x);
        cy += t * (p.y + q.y);
    }
    if (std::fabs(a) < 1e-12) return o;
    return {float(o.x + cx / (3 * a)), float(o.y + cy / (3 * a))};
}

bool IsConvex(const std::vector<Vector2>& poly) {
    const size_t n = poly.size();
    if (n < 3) return false;
    for (size_t i = 0; i < n; ++i)
        if (Turn(poly[i], poly[(i + 1) % n], poly[(i + 2) % n]) < -kCollinear) return false;
    return true;
}

std::vector<std::vector<Vector2>> DecomposeConvex(const std::vector<Vector2>& polygon, int maxVertices) {
    std::vector<std::vector<Vector2>> out;
    std::vector<Vector2> p = Clean(polygon);
    if (p.size() < 3) return out;
    if (SignedArea(p) < 0) std::reverse(p.begin(), p.end());
    if (int(p.size()) <= maxVertices && IsConvex(p)) {
        out.push_back(p);
        return out;
    }

    // Ear clipping, then merge triangles across their shared diagonals while the result stays
    // convex and small enough (Hertel-Mehlhorn).
    std::vector<std::vector<int>> pieces = Triangulate(p);
    std::vector<bool> alive(pieces.size(), true);
    std::map<std::pair<int, int>, int> owner;
    std::vector<std::pair<int, int>> diagonals;
    for (size_t t = 0; t < pieces.size(); ++t) {
        for (size_t k = 0; k < 3; ++k) {
            int u = pieces[t][k], w = pieces[t][(k + 1) % 3];
            owner[{u, w}] = int(t);
            if (owner.count({w, u})) diagonals.push_back({u, w});
        }
    }
    for (auto [u, w] : diagonals) {
        auto ia = owner.find({u, w});
        auto ib = owner.find({w, u});
        if (ia == owner.end() || ib == owner.end()) continue;
        int A = ia->second, B = ib->second;
        if (A == B || !alive[A] || !alive[B]) continue;
        const auto& P = pieces[A];
        const auto& Q = pieces[B];
        size_t k = std::find(P.begin(), P.end(), u) - P.begin();
        size_t m = std::find(Q.begin(), Q.end(), w) - Q.begin();
        if (k == P.size() || m == Q.size() || P[(k + 1) % P.size()] != w || Q[(m + 1) % Q.size()] != u) continue;
        std::vector<int> merged;
        for (size_t i = 0; i < P.size(); ++i) merged.push_back(P[(k + 1 + i) % P.size()]);
        for (size_t i = 2; i < Q.size(); ++i) merged.push_back(Q[(m + i) % Q.size()]);
        if (!ConvexIndices(merged, p)) continue;
        std::vector<int> reduced = DropStraight(merged, p);
        if (int(reduced.size()) > maxVertices || reduced.size() < 3) continue;
        owner.erase({u, w});
        owner.erase({w, u});
        pieces[A] = merged;
        alive[B] = false;
        for (size_t i = 0; i < merged.size(); ++i) owner[{merged[i], merged[(i + 1) % merged.size()]}] = A;
    }
    for (size_t t = 0; t < pieces.size(); ++t) {
        if (!alive[t]) continue;
        std::vector<int> reduced = DropStraight(pieces[t], p);
        if (reduced.size() < 3) continue;
        std::vector<Vector2> piece;
        for (int i : reduced) piece.push_back(p[i]);
        out.push_back(std::move(piece));
    }
    return out;
}

bool SolverAcceptsPolygon(std::vector<Vector2>& poly) {
    std::vector<Vector2> kept;
    for (const Vector2& v : poly) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
        bool near = false;
        for (const Vector2& k : kept)
            if (glm::distance(k, v) < kWeld) near = true;
        if (!near) kept.push_back(v);
    }
    if (kept.size() < 3 || kept.size() > 8) return false;
    if (SignedArea(kept) < 0) std::reverse(kept.begin(), kept.end());
    if (SignedArea(kept) < kMinArea || !IsConvex(kept)) return false;
    poly = std::move(kept);
    return true;
}

std::vector<Vector2> CleanChain(const std::vector<Vector2>& points) {
    std::vector<Vector2> out;
    for (const Vector2& v : points) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
        if (!out.empty() && glm::distance(out.back(), v) < 0.006f) continue;
        out.push_back(v);
    }
    return out;
}

float AreaBelow(const std::vector<Vector2>& poly, float surface, Vector2& centroid) {
    std::vector<Vector2> clipped;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2& a = poly[i];
        const Vector2& b = poly[(i + 1) % n];
        bool ain = a.y <= surface, bin = b.y <= surface;
        if (ain) clipped.push_back(a);
        if (ain != bin) {
            float t = (surface - a.y) / (b.y - a.y);
            clipped.push_back({a.x + (b.x - a.x) * t, surface});
        }
    }
    if (clipped.size() < 3) return 0;
    float area = std::fabs(SignedArea(clipped));
    centroid = Centroid(clipped);
    return area;
}

float CircleAreaBelow(const Vector2& c, float r, float surface, Vector2& centroid) {
    if (r <= 0) return 0;
    float d = surface - c.y;  // the line's height above the centre
    if (d <= -r) return 0;
    const float full = Mathf::PI * r * r;
    if (d >= r) {
        centroid = c;
        return full;
    }
    // The cap above the line has area r^2 acos(d/r) - d sqrt(r^2 - d^2) and its centroid
    // 2/3 (r^2 - d^2)^1.5 / capArea above the centre; what is below balances it.
    float h = std::sqrt(std::max(0.0f, r * r - d * d));
    float cap = r * r * std::acos(Mathf::Clamp(d / r, -1.0f, 1.0f)) - d * h;
    float below = full - cap;
    if (below <= 0) return 0;
    float capY = cap > 0 ? (2.0f / 3.0f) * h * h * h / cap : 0.0f;
    centroid = {c.x, c.y - cap * capY / below};
    return below;
}

}  // namespace skarvel::detail
