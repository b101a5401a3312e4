// Splitting a scenery layer's mesh by its texture's opacity: every point of the mesh whose texels
// show something stays drawn, exactly once, with its own texture coordinates; opaque pieces sample
// only opaque texels; what only samples clear texels is left out.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/core/Engine.h"
#include "engine/render/AlphaSplit.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace skarvel {
namespace {

// Hills over a clear sky: opaque below a wavy line, a few rows of soft edge, clear above, and a
// see-through cloud floating in the clear part.
Texture2D* Hills(TextureWrapMode wrap) {
    const int w = 1024, h = 256;
    Texture2D* t = Texture2D::Create(w, h, Color::clear());
    for (int x = 0; x < w; ++x) {
        int top = 150 + int(40.0f * std::sin(float(x) * 6.2831853f / float(w) * 2.0f));
        for (int y = 0; y < h; ++y) {
            float a = y < top - 3 ? 1.0f : y < top ? 0.5f : 0.0f;
            if (x >= 300 && x < 480 && y >= 220 && y < 240) a = 0.3f;
            t->SetPixel(x, y, Color(0.2f, 0.6f, 0.2f, a));
        }
    }
    t->wrapMode = wrap;
    t->Apply();
    return t;
}

// Like the game's layers: a picture repeated along a wide quad, and below it a band stretching the
// picture's bottom row further down.
struct Layer {
    float x0 = -120, x1 = 240, u0 = -2.5f, u1 = 5.0f;
    Vector2 UvAt(float x, float y) const {
        float u = u0 + (x - x0) / (x1 - x0) * (u1 - u0);
        return {u, y >= 0 ? 0.002f + y / 12.0f * 0.996f : 0.002f};
    }
    Mesh* Make() const {
        Mesh* m = Mesh::Create("layer");
        m->SetVertices({{x0, 0, 0}, {x0, 12, 0}, {x1, 12, 0}, {x1, 0, 0}, {x0, -60, 0}, {x1, -60, 0}});
        m->SetUV({UvAt(x0, 0), UvAt(x0, 12), UvAt(x1, 12), UvAt(x1, 0), UvAt(x0, -60), UvAt(x1, -60)});
        m->SetTriangles({0, 1, 2, 0, 2, 3, 4, 0, 3, 4, 3, 5});
        m->RecalculateNormals();
        return m;
    }
};

// The alpha of the four texels a bilinear lookup at uv reads.
void Taps(const Texture2D& t, Vector2 uv, bool wrap, int& lo, int& hi) {
    const int w = t.width(), h = t.height();
    int x = int(std::floor(uv.x * float(w) - 0.5f)), y = int(std::floor(uv.y * float(h) - 0.5f));
    lo = 255, hi = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            auto fold = [wrap](int i, int n) { return wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
            int a = t.pixels()[(size_t(fold(y + dy, h)) * size_t(w) + size_t(fold(x + dx, w))) * 4 + 3];
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
}

// The pieces of `m` holding (x, y), with the texture coordinates there. `slack` (in barycentric
// terms) widens the pieces when positive and narrows them when negative: a point on the edge between
// two pieces belongs to both or neither.
int PiecesAt(const Mesh& m, float x, float y, Vector2& uv, float slack) {
    int found = 0;
    const auto& p = m.vertices();
    const auto& t = m.triangles();
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        Vector3 a = p[size_t(t[i])], b = p[size_t(t[i + 1])], c = p[size_t(t[i + 2])];
        float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
        float l0 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
        float l1 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
        float l2 = 1 - l0 - l1;
        if (l0 < -slack || l1 < -slack || l2 < -slack) continue;
        ++found;
        uv = m.uv()[size_t(t[i])] * l0 + m.uv()[size_t(t[i + 1])] * l1 + m.uv()[size_t(t[i + 2])] * l2;
    }
    return found;
}

double Area(const Mesh& m) {
    double sum = 0;
    const auto& p = m.vertices();
    const auto& t = m.triangles();
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        Vector3 a = p[size_t(t[i])], b = p[size_t(t[i + 1])], c = p[size_t(t[i + 2])];
        sum += std::fabs(double((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y))) * 0.5;
    }
    return sum;
}

TEST(AlphaSplit, PiecesDrawWhatTheTextureShowsOnceAndOpaquePiecesOnlyOpaqueTexels) {
    for (TextureWrapMode wrap : {TextureWrapMode::Repeat, TextureWrapMode::Clamp}) {
        SCOPED_TRACE(wrap == TextureWrapMode::Repeat ? "repeating texture" : "clamped texture");
        Engine::Reset();
        Texture2D* tex = Hills(wrap);
        Layer layer;
        Mesh* source = layer.Make();
        Mesh* opaque = Mesh::Create("opaque");
        Mesh* blended = Mesh::Create("blended");
        ASSERT_TRUE(SplitMeshByAlpha(*source, *tex, *opaque, *blended));
        ASSERT_FALSE(opaque->triangles().empty());
        ASSERT_FALSE(blended->triangles().empty());

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> rx(layer.x0, layer.x1), ry(-60.0f, 12.0f);
        int shown = 0, skipped = 0;
        for (int i = 0; i < 20000; ++i) {
            float x = rx(rng), y = ry(rng);
            Vector2 want = layer.UvAt(x, y), got;
            int lo, hi;
            Taps(*tex, want, wrap == TextureWrapMode::Repeat, lo, hi);
            int inOpaque = PiecesAt(*opaque, x, y, got, 1e-4f);
            Vector2 gotBlended;
            int inBlended = PiecesAt(*blended, x, y, gotBlended, 1e-4f);
            if (inBlended) got = gotBlended;
            Vector2 unused;
            ASSERT_LE(PiecesAt(*opaque, x, y, unused, -1e-4f) + PiecesAt(*blended, x, y, unused, -1e-4f), 1)
                << "drawn twice at " << x << ", " << y;
            if (hi > 0) {
                ASSERT_GE(inOpaque + inBlended, 1) << "lost at " << x << ", " << y;
                ++shown;
            }
            if (inOpaque && !inBlended) {
                ASSERT_EQ(lo, 255) << "opaque piece over see-through texels at " << x << ", " << y;
            }
            if (inOpaque + inBlended) {
                ASSERT_NEAR(got.x, want.x, 1e-3f);
                ASSERT_NEAR(got.y, want.y, 1e-3f);
            } else {
                ++skipped;
            }
        }
        EXPECT_GT(shown, 1000);
        // The clear sky above the hills is left out, and most of what is drawn needs no blending.
        EXPECT_GT(skipped, 500);
        EXPECT_LT(Area(*blended), Area(*opaque) * 0.5);
    }
}

TEST(AlphaSplit, RefusesWhatTheTextureCannotDecide) {
    Engine::Reset();
    Texture2D* tex = Hills(TextureWrapMode::Repeat);
    Mesh* opaque = Mesh::Create("opaque");
    Mesh* blended = Mesh::Create("blended");

    Mesh* faded = Layer().Make();  // vertex colours that are see-through themselves
    faded->SetColors(std::vector<Color>(6, Color(1, 1, 1, 0.5f)));
    EXPECT_FALSE(SplitMeshByAlpha(*faded, *tex, *opaque, *blended));

    Mesh* bare = Mesh::Create("no uv");
    bare->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    bare->SetTriangles({0, 1, 2});
    EXPECT_FALSE(SplitMeshByAlpha(*bare, *tex, *opaque, *blended));
    EXPECT_TRUE(opaque->triangles().empty() && blended->triangles().empty());
}

}  // namespace
}  // namespace skarvel
