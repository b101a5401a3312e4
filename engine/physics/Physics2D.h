#pragma once
// The 2D physics world as the game sees it: gravity, stepping, queries, layers and the layer
// collision matrix. World units are metres for the solver; angles are degrees in this API.
#include <initializer_list>
#include <limits>
#include <string>

#include "engine/core/Math.h"

namespace skarvel {

class Collider2D;
class Rigidbody2D;

// Result of a ray cast; false when nothing was hit.
struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Rigidbody2D* rigidbody = nullptr;  // the hit collider's body; null for a world collider
    Vector2 point{0, 0};
    Vector2 normal{0, 0};
    float distance = 0;  // 0 when the ray starts inside the collider
    float fraction = 0;  // distance / the ray's length
    explicit operator bool() const { return collider != nullptr; }
};

// Layers the game uses by name. "HovercraftCushion" sits on 12, a layer nothing else uses; the
// driver's body parts use 9, which has no name.
namespace PhysicsLayers {
inline constexpr int Default = 0;
inline constexpr int Vehicle = 8;  // "kart"
inline constexpr int Driver = 9;
inline constexpr int Terrain = 10;
inline constexpr int InteractiveObject = 11;
inline constexpr int HovercraftCushion = 12;
inline constexpr int Ghost = 13;
}  // namespace PhysicsLayers

class Physics2D {
public:
    static constexpr int AllLayers = -1;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    // Solver sub-steps per fixed step by default. The solver caps travel at 2 units and rotation
    // at a quarter turn per sub-step; at 0.02 s two sub-steps allow 157 rad/s (9 000 degrees per
    // second), above the 5 000 degrees per second of the game's fastest front wheel.
    static constexpr int DefaultSubSteps = 2;

    static Vector2 gravity();
    static void SetGravity(const Vector2& g);

    // Sub-steps of one fixed step; callbacks and the pose write-back still happen once per
    // fixed step.
    static int subSteps();
    static void SetSubSteps(int n);
    static int velocityIterations();
    static void SetVelocityIterations(int n);
    static int positionIterations();
    static void SetPositionIterations(int n);
    // Whether resting bodies may fall asleep (default true).
    static bool allowSleeping();
    static void SetAllowSleeping(bool on);
    // Whether queries report trigger colliders (default true).
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
    // Whether a ray that starts inside a collider reports it at distance 0 (default true).
    static bool queriesStartInColliders();
    static void SetQueriesStartInColliders(bool on);

    // The closest collider on layers of `layerMask` along the ray. Queries see bodies where the
    // last step (or an explicit move of the body) left them.
    static RaycastHit2D Raycast(const Vector2& origin, const Vector2& direction, float distance = Infinity,
                                int layerMask = AllLayers);
    // A collider on layers of `layerMask` that contains the point, or null.
    static Collider2D* OverlapPoint(const Vector2& point, int layerMask = AllLayers);

    // The layer collision matrix: 32 x 32, symmetric, every pair colliding by default.
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Bit i set: the layer collides with layer i.
    static int GetLayerCollisionMask(int layer);
    static void SetLayerCollisionMask(int layer, int mask);

    // Layer names: "Default" 0, "kart" 8, "Terrain" 10, "InteractiveObject" 11,
    // "HovercraftCushion" 12, "Ghost" 13. NameToLayer gives -1 for an unknown name.
    static int NameToLayer(const std::string& name);
    static std::string LayerToName(int layer);
    static void SetLayerName(int layer, const std::string& name);
    // Mask of the named layers; unknown names are skipped.
    static int GetMask(std::initializer_list<const char*> names);

    // Back to the defaults (gravity, stepping, matrix, names); Engine::Reset does this.
    static void ResetSettings();
};

}  // namespace skarvel
