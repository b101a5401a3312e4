#pragma once
// Engine-internal state and the operations behind objects, components, scenes and the frame.
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

namespace skarvel {

enum class WaitKind { None, NextFrame, EndOfFrame, FixedStep, GameTime, RealTime, Predicate };

struct RoutineTask {
    RoutineId id = 0;
    Routine root;
    Ref<Component> owner;
    Component* ownerRaw = nullptr;
    std::coroutine_handle<> leaf;
    WaitKind wait = WaitKind::None;
    int64_t frame = 0;   // frame in which the wait began
    double until = 0;
    std::function<bool()> predicate;
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

struct PendingLoad {
    std::string name;
    LoadSceneMode mode;
    AsyncOperation op;
    int64_t requestedFrame;
    bool unload = false;
};

struct EngineState {
    // clocks
    double time = 0, fixedTime = 0, unscaledTime = 0, realtime = 0, levelLoadTime = 0, accumulator = 0;
    float deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0.02f, timeScale = 1, maximumDeltaTime = 1.0f / 3.0f;
    int64_t frameCount = 0, fixedSteps = 0;
    bool inFixedStep = false, inFrame = false;

    // components that get hooks
    std::vector<Component*> live;
    size_t liveHoles = 0;
    // Components whose type overrides FixedUpdate, Update, LateUpdate, in creation order.
    std::vector<Component*> hooks[3];
    size_t hookHoles[3] = {0, 0, 0};
    // Live components with render hooks (OnWillRenderObject, visibility): [0] the others, [1] visual-only.
    int64_t renderListeners[2] = {0, 0};
    std::vector<std::shared_ptr<HandleBlock>> startQueue;

    // deferred work
    struct Delayed { std::shared_ptr<HandleBlock> target; double at; };
    std::vector<Delayed> delayed;
    std::vector<std::shared_ptr<HandleBlock>> destroyQueue;
    std::vector<std::unique_ptr<EngineObject>> graveyard;

    // construction batching
    int constructionDepth = 0;
    std::vector<std::shared_ptr<HandleBlock>> pendingWake;

    // scenes
    std::vector<std::unique_ptr<Scene>> scenes;
    std::vector<std::unique_ptr<Scene>> sceneGraveyard;
    std::unique_ptr<Scene> keepAlive;
    Scene* active = nullptr;
    Scene* loadTarget = nullptr;
    int nextSceneHandle = 1;
    std::vector<Object*> templates;
    std::vector<PendingLoad> pendingLoads;
    std::map<int, std::function<void(Scene&, LoadSceneMode)>> sceneLoaded;
    int nextListener = 1;

    // routines
    std::vector<std::unique_ptr<RoutineTask>> tasks;
    RoutineTask* current = nullptr;
    RoutineId nextRoutineId = 1;

    std::vector<EngineSystem*> systems;
};

EngineState& State();

class Lifecycle {
public:
    static void AttachComponent(Object* o, Component* c);
    // Brings a component's Awake/OnEnable/OnDisable up to date with its object's state.
    static void Refresh(Component* c);
    static void RefreshTree(Object* o);
    static void RecomputeActivity(Object* o);
    static void SetScene(Object* o, Scene* s);
    static void Unlink(Object* o);
    static void LinkRoot(Object* o, Scene* s, int index = -1);
    static void DestroyObjectNow(Object* o, bool runHooks = true);
    static void DestroyComponentNow(Component* c);
    static void Release(Object* o);
    static void ProcessDestroyQueue();
    static void RunStarts();
    static void StopRoutinesOf(Component* c);
    static void ResumeTask(RoutineTask& t);
    static void SweepTasks();
    static void CompactLive();
    static void Unlist(Component* c);
    static void CollectTree(Object* o, std::vector<Object*>& out);
    static void KillAll();
    static void ProcessPendingLoads();
    // A new, empty, loaded scene added to the scene list.
    static Scene* NewScene(const std::string& name);
};

}  // namespace skarvel
