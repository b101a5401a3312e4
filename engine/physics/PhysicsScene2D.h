#pragma once
// Physics scenes: the main simulation, and separate ones beside it with solver worlds of their
// own. Bodies in a separate scene cannot touch, wake or reorder anything the main scene
// simulates, so what runs there leaves the main simulation exactly as it would be without it.
// The main scene's static, solid colliders on the layers a separate scene mirrors stand in it as
// ground: its bodies collide with them, while the components of that ground never hear of those
// contacts. A separate scene shares the main scene's settings (gravity, stepping, the layer
// matrix) and is stepped right after the main one, callbacks included, in every fixed step.
// Raycasts and point queries look into every scene.
#include <cstddef>
#include <cstdint>

namespace skarvel {

class Object;

class PhysicsScene2D {
public:
    // The main scene.
    PhysicsScene2D() = default;
    // A new separate scene mirroring the main scene's ground on the layers of `mirroredLayers` (a
    // layer mask). It goes away once something has been put in it and nothing is left (or at
    // Engine::Reset); a handle to it then reads as not valid.
    static PhysicsScene2D CreateSeparate(int mirroredLayers);
    // The scene the object's bodies and colliders simulate in (or would, were they enabled).
    static PhysicsScene2D Of(const Object& object);

    bool isValid() const;
    bool isMain() const { return id_ == 0; }
    // Bodies simulating in the scene, and (separate scenes) colliders mirrored into it.
    size_t bodyCount() const;
    size_t mirroredColliderCount() const;
    bool operator==(const PhysicsScene2D& o) const { return id_ == o.id_; }

    // While a scope lives, bodies, colliders, joints and effectors that enter the simulation go
    // into its scene, unless they belong to a body or a root object already simulating elsewhere;
    // their root object stays in that scene for good, so parts enabled later follow. Meant for
    // instantiating a template into a scene: its hooks run inside the scope.
    class Scope {
    public:
        explicit Scope(PhysicsScene2D scene);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool pushed_ = false;
    };

private:
    explicit PhysicsScene2D(uint64_t id) : id_(id) {}
    uint64_t id_ = 0;
};

}  // namespace skarvel
