#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderResources.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace skarvel {

namespace {

RenderBackend* g_backend = nullptr;
bool g_drawing = true;
RenderStats g_stats;

struct Plane {
    Vector3 n;
    float d;
};

// Frustum planes of a view-projection matrix, normals pointing inwards.
std::array<Plane, 6> FrustumPlanes(const Matrix4x4& m) {
    auto row = [&](int r) { return Vector4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Vector4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    std::array<Plane, 6> out;
    for (int i = 0; i < 6; ++i) {
        Vector3 n(p[i]);
        float len = glm::length(n);
        if (len < 1e-20f) len = 1;
        out[size_t(i)] = {n / len, p[i].w / len};
    }
    return out;
}

bool Intersects(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (const Plane& p : planes) {
        // The box corner farthest along the plane normal.
        float r = b.extents.x * std::fabs(p.n.x) + b.extents.y * std::fabs(p.n.y) + b.extents.z * std::fabs(p.n.z);
        if (glm::dot(p.n, b.center) + p.d + r < 0) return false;
    }
    return true;
}

bool Drawable(const Renderer* r) {
    const Object* o = r->object();
    return o && !o->isTemplate() && !o->destroyPending() && !r->destroyed() && r->isActiveAndEnabled();
}

template <class F> void Notify(Object* o, F&& call) {
    // Copy first: a hook may add or remove components.
    std::vector<Ref<Component>> targets;
    for (auto& c : o->components()) targets.emplace_back(c.get());
    for (auto& t : targets)
        if (Component* c = t.get(); c && c->runsHooks()) call(c);
}

struct Registration {
    Registration() { Engine::AddSystem(&RenderSystem::instance()); }
} g_registration;

}  // namespace

RenderSystem& RenderSystem::instance() {
    static RenderSystem s;
    return s;
}

void RenderSystem::SetBackend(RenderBackend* b) { g_backend = b; }
RenderBackend* RenderSystem::backend() { return g_backend; }
void RenderSystem::SetDrawingEnabled(bool on) { g_drawing = on; }
bool RenderSystem::drawingEnabled() { return g_drawing; }
RenderStats& RenderSystem::stats() { return g_stats; }

std::vector<Renderer*> RenderSystem::Cull(const Camera& camera) {
    std::vector<Renderer*> out;
    auto planes = FrustumPlanes(camera.viewProjectionMatrix());
    for (Renderer* r : Renderer::all()) {
        if (!Drawable(r)) continue;
        int layer = r->object()->layer;
        if (layer < 0 || layer > 31 || !(camera.cullingMask & (1 << layer))) continue;
        if (Intersects(planes, r->bounds())) out.push_back(r);
    }
    return out;
}

void RenderSystem::Render() {
    g_stats = RenderStats{};
    std::vector<Camera*> cameras = Camera::allCameras();
    g_stats.cameras = int(cameras.size());

    std::vector<std::vector<Renderer*>> seen;
    seen.reserve(cameras.size());
    std::unordered_set<Renderer*> visibleNow;
    for (Camera* c : cameras) {
        seen.push_back(Cull(*c));
        visibleNow.insert(seen.back().begin(), seen.back().end());
    }
    g_stats.visibleRenderers = int(visibleNow.size());

    // Visibility changes. Hooks may create or destroy renderers, so work from handles.
    std::vector<Ref<Renderer>> changed;
    for (Renderer* r : Renderer::all()) {
        bool v = visibleNow.count(r) > 0;
        if (r->visible_ != v) changed.emplace_back(r);
    }
    for (auto& h : changed) {
        Renderer* r = h.get();
        if (!r || !r->object()) continue;
        bool v = visibleNow.count(r) > 0;
        if (r->visible_ == v) continue;
        r->visible_ = v;
        if (v) Notify(r->object(), [](Component* c) { c->OnBecameVisible(); });
        else Notify(r->object(), [](Component* c) { c->OnBecameInvisible(); });
    }

    if (g_backend && g_drawing) g_backend->BeginFrame();
    for (size_t i = 0; i < cameras.size(); ++i) {
        Ref<Camera> cam(cameras[i]);
        // Once per camera for each object it sees, however many renderers the object has.
        std::vector<Ref<Renderer>> handles(seen[i].begin(), seen[i].end());
        std::unordered_set<Object*> told;
        for (auto& h : handles) {
            Renderer* r = h.get();
            if (!r || !r->object() || !told.insert(r->object()).second) continue;
            Notify(r->object(), [](Component* c) { c->OnWillRenderObject(); });
        }
        if (!g_backend || !g_drawing || !cam) continue;
        std::vector<Renderer*> still;
        still.reserve(handles.size());
        for (auto& h : handles)
            if (Renderer* r = h.get(); r && Drawable(r)) still.push_back(r);
        g_backend->DrawCamera(*cam, still);
    }
    if (g_backend && g_drawing) g_backend->EndFrame();
}

void RenderSystem::OnReset() {
    if (g_backend) g_backend->OnReset();
    RenderResources::Clear();
    Texture2D::ClearCache();
}

}  // namespace skarvel
