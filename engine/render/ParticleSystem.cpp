#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/render/DrawList.h"

namespace skarvel {

void ReadField(const Json& j, MinMaxFloat& out, ReadContext& ctx) {
    if (j.is_number()) {
        out = MinMaxFloat(j.get<float>());
        return;
    }
    if (j.is_object()) {
        JsonReadVisitor v{j, ctx};
        out.Fields(v);
        return;
    }
    Log::Error(ctx.where, ": expected a number or {\"min\", \"max\"}");
}

Json WriteField(const MinMaxFloat& value, WriteContext&) {
    if (value.min == value.max) return value.max;
    return Json{{"min", value.min}, {"max", value.max}};
}

void ReadField(const Json& j, MinMaxColor& out, ReadContext& ctx) {
    if (j.is_array()) {
        Color c;
        ReadField(j, c, ctx);
        out = MinMaxColor(c);
        return;
    }
    if (j.is_object()) {
        JsonReadVisitor v{j, ctx};
        out.Fields(v);
        return;
    }
    Log::Error(ctx.where, ": expected a colour or {\"min\", \"max\"}");
}

Json WriteField(const MinMaxColor& value, WriteContext& ctx) {
    if (value.min == value.max) return WriteField(value.max, ctx);
    return Json{{"min", WriteField(value.min, ctx)}, {"max", WriteField(value.max, ctx)}};
}

namespace {
uint32_t g_seedCounter = 0x9e3779b9u;
}

// Own generator: effects must not shift the game's seeded random sequence.
float ParticleSystem::NextRandom() {
    uint32_t x = rng_ ? rng_ : 0x12345678u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng_ = x;
    return float(x >> 8) / float(1u << 24);
}

float ParticleSystem::Pick(const MinMaxFloat& r) {
    if (r.min == r.max) return r.max;
    return r.min + (r.max - r.min) * NextRandom();
}

void ParticleSystem::Awake() {
    g_seedCounter = g_seedCounter * 1664525u + 1013904223u;
    rng_ = g_seedCounter | 1u;
}

void ParticleSystem::OnEnable() {
    if (main.playOnAwake) Play();
}

void ParticleSystem::Play() {
    if (!playing_) {
        playing_ = true;
        time_ = 0;
    }
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::Clear() {
    particles_.clear();
    emitAccumulator_ = 0;
}

void ParticleSystem::Emit(int count) {
    Matrix4x4 m = transform().localToWorldMatrix();
    for (int i = 0; i < count; ++i) Spawn(m);
}

void ParticleSystem::Spawn(const Matrix4x4& toWorld) {
    if (int(particles_.size()) >= std::max(0, main.maxParticles)) return;
    Particle p;
    // Direction: within the cone around local +z, or any direction for a sphere.
    Vector3 dir{0, 0, 1};
    Vector3 pos{0, 0, 0};
    float a = NextRandom() * 2.0f * Mathf::PI;
    if (shape.enabled) {
        switch (shape.shapeType) {
            case ParticleSystemShapeType::Cone: {
                float rr = shape.radius * std::sqrt(NextRandom());
                pos = Vector3(std::cos(a) * rr, std::sin(a) * rr, 0);
                float spread = std::tan(std::clamp(shape.angle, 0.0f, 89.0f) * Mathf::Deg2Rad);
                float k = shape.radius > 0 ? rr / shape.radius : NextRandom();
                dir = glm::normalize(Vector3(std::cos(a) * spread * k, std::sin(a) * spread * k, 1.0f));
                break;
            }
            case ParticleSystemShapeType::Sphere: {
                float z = NextRandom() * 2.0f - 1.0f;
                float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
                dir = Vector3(std::cos(a) * s, std::sin(a) * s, z);
                pos = dir * (shape.radius * std::cbrt(NextRandom()));
                break;
            }
            case ParticleSystemShapeType::Circle: {
                dir = Vector3(std::cos(a), std::sin(a), 0);
                pos = dir * (shape.radius * std::sqrt(NextRandom()));
                break;
            }
            case ParticleSystemShapeType::Box: {
                pos = Vector3(NextRandom() - 0.5f, NextRandom() - 0.5f, NextRandom() - 0.5f) * shape.radius;
                break;
            }
        }
        Quaternion r = Euler(shape.rotation);
        dir = r * dir;
        pos = r * pos;
    }
    float speed = Pick(main.startSpeed) * main.startSpeedMultiplier;
    p.lifetime = std::max(0.001f, Pick(main.startLifetime) * main.startLifetimeMultiplier);
    p.remaining = p.lifetime;
    p.size = Pick(main.startSize) * main.startSizeMultiplier;
    float t = NextRandom();
    const Color& c0 = main.startColor.min;
    const Color& c1 = main.startColor.max;
    p.color = Color(c0.r + (c1.r - c0.r) * t, c0.g + (c1.g - c0.g) * t, c0.b + (c1.b - c0.b) * t,
                    c0.a + (c1.a - c0.a) * t);
    if (main.simulationSpace == ParticleSystemSimulationSpace::World) {
        p.position = Vector3(toWorld * Vector4(pos, 1.0f));
        Vector3 wd = Vector3(toWorld * Vector4(dir, 0.0f));
        float len = glm::length(wd);
        p.velocity = len > 1e-9f ? wd * (speed / len) : Vector3(0, 0, 0);
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    Vector3 gravity(0, -9.81f * main.gravityModifier, 0);
    for (auto& p : particles_) {
        p.remaining -= dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.remaining <= 0; }),
                     particles_.end());
    if (!playing_) return;
    time_ += dt;
    if (!main.loop && time_ >= main.duration) {
        playing_ = false;
        return;
    }
    if (!emission.enabled) {
        emitAccumulator_ = 0;
        return;
    }
    float rate = std::max(0.0f, Pick(emission.rateOverTime) * emission.rateOverTimeMultiplier);
    emitAccumulator_ += rate * dt;
    int n = int(emitAccumulator_ + 1e-4f);  // 0.4 × 50 steps must make 20, not 19.9999
    if (n > 0) {
        emitAccumulator_ -= float(n);
        Emit(n);
    }
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

Bounds ParticleSystem::bounds() const {
    if (particles_.empty()) return Renderer::bounds();
    bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local;
    Matrix4x4 m = transform().localToWorldMatrix();
    Bounds b;
    bool first = true;
    for (auto& p : particles_) {
        Vector3 w = local ? Vector3(m * Vector4(p.position, 1.0f)) : p.position;
        Bounds pb(w, Vector3(p.size));
        if (first) b = pb;
        else b.Encapsulate(pb);
        first = false;
    }
    return b;
}

// Camera-facing quads in world space, back to front so the soft edges blend right.
void ParticleSystem::CollectDrawItems(DrawList& list, const DrawView& view) const {
    if (particles_.empty()) return;
    DrawItem item;
    item.distance = view.Depth(bounds().center);
    bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local;
    Matrix4x4 model = transform().localToWorldMatrix();
    std::vector<const Particle*> order;
    order.reserve(particles_.size());
    for (auto& pt : particles_) order.push_back(&pt);
    auto world = [&](const Particle* pt) { return local ? Vector3(model * Vector4(pt->position, 1)) : pt->position; };
    std::sort(order.begin(), order.end(),
              [&](auto* a, auto* b) { return view.Depth(world(a)) > view.Depth(world(b)); });
    uint32_t mark = uint32_t(list.indices.size());
    for (auto* pt : order) {
        float t = 1.0f - std::clamp(pt->remaining / pt->lifetime, 0.0f, 1.0f);
        float size = pt->size * (1.0f + (overLifetime.endSize - 1.0f) * t);
        Color c = pt->color;
        c.a *= 1.0f + (overLifetime.endAlpha - 1.0f) * t;
        Vector3 w = world(pt);
        Vector3 rx = view.right * (size * 0.5f), ry = view.up * (size * 0.5f);
        Vector3 pos[4] = {w - rx - ry, w - rx + ry, w + rx + ry, w + rx - ry};
        Vector2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        list.AddQuad(pos, uv, c);
    }
    list.TakeIndicesSince(mark, item);
    item.fallback = DrawTexture::ParticleDot;
    item.flags = kDrawTwoSided | kDrawBlendWithoutMaterial;
    list.AddPerMaterial(*this, item, 3000);
}

}  // namespace skarvel
