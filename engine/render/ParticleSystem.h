#pragma once
// Billboard particles: emitted at a rate from a cone or sphere, moved by their speed and gravity,
// faded and shrunk over their lifetime, drawn as textured quads facing the camera.
//
// The modules mirror what effects tune: `main` (start colour, speed, size and lifetime, each scaled
// by its multiplier) and `emission` (on/off and the rate per second). Content form:
//   {"type": "ParticleSystem", "main": {"startSpeed": {"min": 1, "max": 2}, "startColor": [1, 1, 1, 1]},
//    "emission": {"enabled": true, "rateOverTime": 8}, "shape": {"angle": 25, "radius": 0.1}}
// A range may also be a plain number.
#include <cstdint>
#include <vector>

#include "engine/content/Fields.h"
#include "engine/render/Renderer.h"

namespace skarvel {

// A constant, or a value picked uniformly between two constants for each particle.
struct MinMaxFloat {
    float min = 0, max = 0;
    MinMaxFloat() = default;
    MinMaxFloat(float v) : min(v), max(v) {}
    MinMaxFloat(float a, float b) : min(a), max(b) {}
    float constant() const { return max; }
    template <class V> void Fields(V& v) {
        v("min", min);
        v("max", max);
    }
};
void ReadField(const Json& j, MinMaxFloat& out, ReadContext& ctx);
Json WriteField(const MinMaxFloat& value, WriteContext& ctx);

struct MinMaxColor {
    Color min = Color::white(), max = Color::white();
    MinMaxColor() = default;
    MinMaxColor(const Color& c) : min(c), max(c) {}
    MinMaxColor(const Color& a, const Color& b) : min(a), max(b) {}
    Color color() const { return max; }
    template <class V> void Fields(V& v) {
        v("min", min);
        v("max", max);
    }
};
void ReadField(const Json& j, MinMaxColor& out, ReadContext& ctx);
Json WriteField(const MinMaxColor& value, WriteContext& ctx);

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemShapeType { Cone = 0, Sphere = 1, Circle = 2, Box = 3 };

class ParticleSystem : public Renderer {
public:
    struct MainModule {
        float duration = 5.0f;
        bool loop = true;
        MinMaxFloat startLifetime{5.0f};
        MinMaxFloat startSpeed{5.0f};
        MinMaxFloat startSize{1.0f};
        MinMaxColor startColor;
        float startLifetimeMultiplier = 1.0f;
        float startSpeedMultiplier = 1.0f;
        float startSizeMultiplier = 1.0f;
        float gravityModifier = 0.0f;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::World;
        bool playOnAwake = true;
        int maxParticles = 1000;
        template <class V> void Fields(V& v) {
            v("duration", duration);
            v("loop", loop);
            v("startLifetime", startLifetime);
            v("startSpeed", startSpeed);
            v("startSize", startSize);
            v("startColor", startColor);
            v("startLifetimeMultiplier", startLifetimeMultiplier);
            v("startSpeedMultiplier", startSpeedMultiplier);
            v("startSizeMultiplier", startSizeMultiplier);
            v("gravityModifier", gravityModifier);
            v("simulationSpace", simulationSpace);
            v("playOnAwake", playOnAwake);
            v("maxParticles", maxParticles);
        }
    };
    struct EmissionModule {
        bool enabled = true;
        MinMaxFloat rateOverTime{10.0f};
        float rateOverTimeMultiplier = 1.0f;
        template <class V> void Fields(V& v) {
            v("enabled", enabled);
            v("rateOverTime", rateOverTime);
            v("rateOverTimeMultiplier", rateOverTimeMultiplier);
        }
    };
    struct ShapeModule {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float angle = 25.0f;    // cone half-angle, degrees; the cone opens along local +z
        float radius = 1.0f;
        Vector3 rotation{0, 0, 0};  // Euler degrees applied to the emission direction
        template <class V> void Fields(V& v) {
            v("enabled", enabled);
            v("shapeType", shapeType);
            v("angle", angle);
            v("radius", radius);
            v("rotation", rotation);
        }
    };
    // Colour and size at the end of a particle's life, as factors of its start values.
    struct LifetimeModule {
        float endAlpha = 0.0f;
        float endSize = 1.0f;
        template <class V> void Fields(V& v) {
            v("endAlpha", endAlpha);
            v("endSize", endSize);
        }
    };

    struct Particle {
        Vector3 position;
        Vector3 velocity;
        Color color;
        float size = 1;
        float lifetime = 1;
        float remaining = 1;
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    LifetimeModule overLifetime;

    template <class V> void Fields(V& v) {
        RendererFields(v);
        v("main", main);
        v("emission", emission);
        v("shape", shape);
        v("overLifetime", overLifetime);
    }

    void Play();
    // Stops emitting; particles alive keep going until they die.
    void Stop();
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emission.enabled; }
    int particleCount() const { return int(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    // Advances the simulation (Update does this with the frame's time).
    void Simulate(float dt);

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    Bounds bounds() const override;
    void CollectDrawItems(DrawList& list, const DrawView& view) const override;

private:
    float NextRandom();
    float Pick(const MinMaxFloat& r);
    void Spawn(const Matrix4x4& toWorld);
    std::vector<Particle> particles_;
    bool playing_ = false;
    float time_ = 0;
    float emitAccumulator_ = 0;
    uint32_t rng_ = 0;
};

}  // namespace skarvel
