#pragma once
// The frame loop. One frame, in this order:
//   1. platform events;
//   2. fixed steps due (scaled time, bounded catch-up): FixedUpdate, physics step, physics callbacks;
//   3. Update, then routines waiting for the next frame, for time, for a condition or an operation;
//   4. LateUpdate;
//   5. rendering;
//   6. routines waiting for the end of the frame, then deferred destruction.
#include <cstdint>

namespace skarvel {

// A part of the engine that takes a turn in the frame (physics, rendering, input).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void PollEvents() {}
    // After every component's FixedUpdate in one fixed step: advance the simulation, deliver callbacks.
    virtual void FixedStep(float /*dt*/) {}
    virtual void Render() {}
    // Engine::Reset is running: drop all state (objects are already gone).
    virtual void OnReset() {}
};

struct EngineOptions {
    uint32_t randomSeed = 0;
};

class Engine {
public:
    // Destroys every scene and object, restarts the clocks and leaves one empty active scene.
    static void Reset(const EngineOptions& options = {});
    // Runs one frame whose clock advances by `unscaledDelta` seconds.
    static void Frame(double unscaledDelta);
    static void RunFrames(int frames, double unscaledDelta);

    static void AddSystem(EngineSystem* system);
    static void RemoveSystem(EngineSystem* system);

    // Delivers OnApplicationPause(paused) to every active component.
    static void SendApplicationPause(bool paused);

    // Fixed steps run since the last Reset.
    static int64_t fixedStepCount();
    // Whether a frame is being run right now.
    static bool inFrame();

    // Whether a render backend is attached (the render system says so). Without one, components
    // of visual-only types (kVisualOnly) skip their per-frame and render hooks: nothing is drawn.
    static void SetPicturesDrawn(bool on);
    static bool picturesDrawn();
    // Live components whose type has a render hook (OnWillRenderObject, OnBecameVisible or
    // OnBecameInvisible) that runs now: visual-only ones count only while pictures are drawn.
    static int64_t renderHookListeners();
};

}  // namespace skarvel
