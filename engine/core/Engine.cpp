/*
 * Advances the clocks and drives each frame: events and loads, fixed steps, updates, routines,
 * late updates, rendering, then clean-up. Everything works on the one State(), and the Time
 * readers switch to fixed values while a fixed step runs. A routine that awaits parks its handle
 * in the current task, and the tick for the matching phase resumes it. Stopping a routine only
 * marks it; a later sweep frees it. Lists are walked by index because hooks and routines may add
 * to them on the way.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/detail/Lifecycle.h"

namespace skarvel {

// ---- Time -----------------------------------------------------------------------------------

float Time::deltaTime() { return State().inFixedStep ? State().fixedDeltaTime : State().deltaTime; }
float Time::unscaledDeltaTime() { return State().inFixedStep ? State().fixedDeltaTime : State().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return State().fixedDeltaTime; }
// Zero and negative steps are ignored: Frame subtracts the step until too little time is left,
// which would never happen with a step of zero.
void Time::SetFixedDeltaTime(float s) {
    if (s > 0) State().fixedDeltaTime = s;
}
float Time::timeScale() { return State().timeScale; }
// Negative scales become 0, which halts game time while unscaled and real time go on.
void Time::SetTimeScale(float s) { State().timeScale = std::max(0.0f, s); }
float Time::time() { return float(timeAsDouble()); }
double Time::timeAsDouble() { return State().inFixedStep ? State().fixedTime : State().time; }
float Time::fixedTime() { return float(State().fixedTime); }
float Time::unscaledTime() { return float(State().unscaledTime); }
double Time::unscaledTimeAsDouble() { return State().unscaledTime; }
float Time::timeSinceLevelLoad() { return float(timeAsDouble() - State().levelLoadTime); }
float Time::realtimeSinceStartup() { return float(State().realtime); }
int Time::frameCount() { return int(State().frameCount); }
bool Time::inFixedTimeStep() { return State().inFixedStep; }
float Time::maximumDeltaTime() { return State().maximumDeltaTime; }
void Time::SetMaximumDeltaTime(float s) {
    if (s > 0) State().maximumDeltaTime = s;
}

// ---- systems --------------------------------------------------------------------------------

void Engine::AddSystem(EngineSystem* system) {
    auto& v = State().systems;
    // Systems are called in the order they were added; adding one again keeps its first place.
    if (std::find(v.begin(), v.end(), system) == v.end()) v.push_back(system);
}

void Engine::RemoveSystem(EngineSystem* system) {
    auto& v = State().systems;
    v.erase(std::remove(v.begin(), v.end(), system), v.end());
}

int64_t Engine::fixedStepCount() { return State().fixedSteps; }
bool Engine::inFrame() { return State().inFrame; }

namespace {
bool g_picturesDrawn = false;
}
void Engine::SetPicturesDrawn(bool on) { g_picturesDrawn = on; }
bool Engine::picturesDrawn() { return g_picturesDrawn; }
int64_t Engine::renderHookListeners() {
    const auto& S = State();
    return S.renderListeners[0] + (g_picturesDrawn ? S.renderListeners[1] : 0);
}

// ---- routines -------------------------------------------------------------------------------

namespace detail {
// ResumeTask sets the current task just while a coroutine runs, so null here means the await
// happened outside any routine.
static RoutineTask* Current(const char* what) {
    RoutineTask* t = State().current;
    if (!t) Log::Error("A routine awaited ", what, " outside StartRoutine; it will not resume");
    return t;
}
// Keeps the handle that awaited, which may be a nested coroutine, so the resume continues there
// and not at the root. The frame number lets NextFrame tell a fresh wait from an old one.
static void Park(std::coroutine_handle<> h, WaitKind kind, const char* what) {
    if (RoutineTask* t = Current(what)) {
        t->leaf = h;
        t->wait = kind;
        t->frame = State().frameCount;
    }
}
void WaitNextFrame(std::coroutine_handle<> h) { Park(h, WaitKind::NextFrame, "NextFrame"); }
void WaitEndOfFrame(std::coroutine_handle<> h) { Park(h, WaitKind::EndOfFrame, "EndOfFrame"); }
void WaitFixedStep(std::coroutine_handle<> h) { Park(h, WaitKind::FixedStep, "NextFixedStep"); }
void WaitGameTime(std::coroutine_handle<> h, double until) {
    Park(h, WaitKind::GameTime, "WaitSeconds");
    // Without a current task Park has already logged the error, and there is nothing to store.
    if (auto t = State().current) t->until = until;
}
void WaitRealTime(std::coroutine_handle<> h, double until) {
    Park(h, WaitKind::RealTime, "WaitRealtime");
    if (auto t = State().current) t->until = until;
}
void WaitPredicate(std::coroutine_handle<> h, std::function<bool()> pred) {
    Park(h, WaitKind::Predicate, "a condition");
    if (auto t = State().current) t->predicate = std::move(pred);
}
double GameTimeNow() { return Time::timeAsDouble(); }
double RealTimeNow() { return State().realtime; }
}  // namespace detail

// Returns 0 when nothing was started. Otherwise the routine has already run to its first wait, or
// even to its end, when the id comes back.
RoutineId Component::StartRoutine(Routine routine) {
    if (!routine.valid()) return 0;
    if (!live_ || destroyed() || !object_->activeInHierarchy()) {
        Log::Warning("Routine not started: '", object_ ? object_->name : std::string("?"), "' is inactive");
        return 0;
    }
    auto& S = State();
    auto task = std::make_unique<RoutineTask>();
    task->id = S.nextRoutineId++;
    task->leaf = routine.handle();
    task->root = std::move(routine);
    task->owner = Ref<Component>(this);
    task->ownerRaw = this;
    RoutineTask* t = task.get();
    // Listed before it first runs, so a stop call made from inside the routine finds it. The list
    // holds pointers, so the task stays put when the routine starts others and the list grows.
    S.tasks.push_back(std::move(task));
    Lifecycle::ResumeTask(*t);
    return t->id;
}

void Component::StopRoutine(RoutineId id) {
    // The owner must match too: an id that belongs to another component's routine is ignored.
    for (auto& t : State().tasks)
        if (t->id == id && t->ownerRaw == this) t->stopped = true;
}

void Component::StopAllRoutines() { Lifecycle::StopRoutinesOf(this); }

void Lifecycle::StopRoutinesOf(Component* c) {
    for (auto& t : State().tasks)
        if (t->ownerRaw == c) t->stopped = true;
}

// Runs a task from its parked handle to its next wait or its end.
void Lifecycle::ResumeTask(RoutineTask& t) {
    if (t.stopped || t.finished) return;
    Component* owner = t.owner.get();
    // Being inactive when a resume is due ends the routine for good; activating the object later
    // does not bring it back.
    if (!owner || !owner->object()->activeInHierarchy()) {
        t.stopped = true;
        return;
    }
    auto& S = State();
    // A routine may start another while it runs, so the outer task is put back as current
    // afterwards.
    RoutineTask* previous = S.current;
    S.current = &t;
    // Cleared before resuming, because the next await sets it anew during the call.
    t.wait = WaitKind::None;
    t.predicate = nullptr;
    // Keeps SweepTasks from destroying a coroutine frame that is still executing.
    t.running = true;
    std::coroutine_handle<> h = t.leaf;
    h.resume();
    t.running = false;
    S.current = previous;
    // The root decides completion; a nested coroutine may end long before it.
    if (t.root.done()) {
        t.finished = true;
        // The exception kept in the promise is rethrown only to be logged, so a failing routine
        // ends alone and the frame goes on.
        if (auto& err = t.root.handle().promise().error) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                Log::Error("Routine of '", owner->name(), "' failed: ", e.what());
            } catch (...) {
                Log::Error("Routine of '", owner->name(), "' failed");
            }
        }
    }
}

void Lifecycle::SweepTasks() {
    auto& tasks = State().tasks;
    // Destroying a routine's frame runs its destructors; take the dead ones out first.
    std::vector<std::unique_ptr<RoutineTask>> dead;
    for (auto& t : tasks)
        if ((t->stopped || t->finished) && !t->running) dead.push_back(std::move(t));
    // Moving a task out leaves a null slot. These are erased before the dead frames are destroyed,
    // so a destructor that stops routines walks a list without nulls.
    tasks.erase(std::remove(tasks.begin(), tasks.end(), nullptr), tasks.end());
    dead.clear();
}

namespace {
// Resumes the tasks whose wait belongs to this phase, then sweeps. Time and condition waits are
// tested in the NextFrame phase, once per frame.
void TickRoutines(WaitKind phase) {
    auto& S = State();
    for (size_t i = 0; i < S.tasks.size(); ++i) {
        RoutineTask& t = *S.tasks[i];
        if (t.stopped || t.finished || t.running) continue;
        bool ready = false;
        switch (t.wait) {
            // A task parked by an Update in frame 7 is seen by the tick of the same frame, where 7
            // < 7 fails; it resumes in frame 8.
            case WaitKind::NextFrame: ready = phase == WaitKind::NextFrame && t.frame < S.frameCount; break;
            case WaitKind::EndOfFrame: ready = phase == WaitKind::EndOfFrame; break;
            case WaitKind::FixedStep: ready = phase == WaitKind::FixedStep; break;
            // There is no frame test here: a wait whose time is already reached can resume in the
            // frame it began.
            case WaitKind::GameTime: ready = phase == WaitKind::NextFrame && S.time >= t.until; break;
            case WaitKind::RealTime: ready = phase == WaitKind::NextFrame && S.realtime >= t.until; break;
            case WaitKind::Predicate: ready = phase == WaitKind::NextFrame && t.predicate && t.predicate(); break;
            case WaitKind::None: break;
        }
        // Tasks that began waiting in this very phase wait for the next one.
        if (ready && t.wait == WaitKind::EndOfFrame && t.frame > S.frameCount) ready = false;
        if (ready) Lifecycle::ResumeTask(t);
    }
    Lifecycle::SweepTasks();
}

// One step: pending starts, FixedUpdate hooks, systems, then routines waiting for a fixed step.
// Fixed time moves first, so all of them see the time at the end of the step.
void FixedStep() {
    auto& S = State();
    S.inFixedStep = true;
    S.fixedTime += S.fixedDeltaTime;
    Lifecycle::RunStarts();
    auto& fixed = S.hooks[0];
    for (size_t i = 0; i < fixed.size(); ++i) {
        // Entries can be null until the lists are compacted at the end of the frame.
        Component* c = fixed[i];
        if (c && c->runsHooks() && (g_picturesDrawn || !c->overrides(HookVisualOnly))) c->FixedUpdate();
    }
    for (size_t i = 0; i < S.systems.size(); ++i) S.systems[i]->FixedStep(S.fixedDeltaTime);
    TickRoutines(WaitKind::FixedStep);
    ++S.fixedSteps;
    S.inFixedStep = false;
}
}  // namespace

void Engine::Frame(double unscaledDelta) {
    auto& S = State();
    // With no active scene yet, the first frame sets the engine up by itself.
    if (!S.active) Reset();
    S.inFrame = true;
    ++S.frameCount;
    unscaledDelta = std::max(0.0, unscaledDelta);
    S.unscaledDeltaTime = float(unscaledDelta);
    S.unscaledTime += unscaledDelta;
    S.realtime += unscaledDelta;
    // The cap comes before the scale. A 1 s hitch at scale 2 with the cap at 1/3 adds about 0.667
    // s of game time, while unscaled and real time take the full second.
    double scaled = std::min(unscaledDelta, double(S.maximumDeltaTime)) * S.timeScale;
    S.deltaTime = float(scaled);
    S.time += scaled;

    // 1. platform events, then scene loads that are due
    for (size_t i = 0; i < S.systems.size(); ++i) S.systems[i]->PollEvents();
    Lifecycle::ProcessPendingLoads();

    // 2. fixed steps
    S.accumulator += scaled;
    // Read once per frame, so a step length changed by a hook alters the number of steps from the
    // next frame on.
    const double fixedDt = S.fixedDeltaTime;
    // With a step of 0.02, a 0.05 frame runs two steps and carries 0.01 over; the next such frame
    // runs three. The small tolerance keeps rounding from putting off a step that is due.
    while (S.accumulator + 1e-9 >= fixedDt) {
        S.accumulator -= fixedDt;
        FixedStep();
    }
    // Fixed time never runs ahead of frame time; rounding drift is dropped here.
    if (S.accumulator < 0) S.accumulator = 0;

    // 3. updates and routines
    Lifecycle::RunStarts();
    auto& update = S.hooks[1];
    for (size_t i = 0; i < update.size(); ++i) {
        Component* c = update[i];
        if (c && c->runsHooks() && (g_picturesDrawn || !c->overrides(HookVisualOnly))) c->Update();
    }
    // Runs after every Update and before LateUpdate, so routines see this frame's updates and late
    // hooks see what routines did.
    TickRoutines(WaitKind::NextFrame);

    // 4. after all updates
    Lifecycle::RunStarts();
    auto& late = S.hooks[2];
    for (size_t i = 0; i < late.size(); ++i) {
        Component* c = late[i];
        if (c && c->runsHooks() && (g_picturesDrawn || !c->overrides(HookVisualOnly))) c->LateUpdate();
    }

    // 5. rendering
    for (size_t i = 0; i < S.systems.size(); ++i) S.systems[i]->Render();

    // 6. end of frame
    TickRoutines(WaitKind::EndOfFrame);
    // Clean-up waits until hooks, rendering and routines are through. Compacting earlier would
    // shift entries under the index loops above and make them skip some.
    Lifecycle::ProcessDestroyQueue();
    S.graveyard.clear();
    S.sceneGraveyard.clear();
    Lifecycle::CompactLive();
    S.inFrame = false;
}

void Engine::RunFrames(int frames, double unscaledDelta) {
    for (int i = 0; i < frames; ++i) Frame(unscaledDelta);
}

void Engine::SendApplicationPause(bool paused) {
    auto& S = State();
    for (size_t i = 0; i < S.live.size(); ++i) {
        Component* c = S.live[i];
        // Does not ask for runsHooks, so a component whose Start is still to come is told as well.
        if (c && c->isActiveAndEnabled()) c->OnApplicationPause(paused);
    }
}

// Routines go first, so destructors in their frames run while the objects still exist.
void Lifecycle::KillAll() {
    auto& S = State();
    for (auto& t : S.tasks) t->stopped = true;
    SweepTasks();
    S.tasks.clear();
    // Roots are gathered into a list of their own, so the deletion loop does not depend on scene
    // lists that may change as objects go.
    std::vector<Object*> roots;
    for (auto& s : S.scenes)
        for (Object* r : s->roots_) roots.push_back(r);
    if (S.keepAlive)
        for (Object* r : S.keepAlive->roots_) roots.push_back(r);
    for (Object* r : S.templates) roots.push_back(r);
    for (Object* r : roots) {
        Release(r);
        delete r;
    }
    S.scenes.clear();
    S.sceneGraveyard.clear();
    S.keepAlive.reset();
    S.templates.clear();
    S.graveyard.clear();
    S.live.clear();
    S.liveHoles = 0;
    S.renderListeners[0] = S.renderListeners[1] = 0;
    for (int h = 0; h < 3; ++h) {
        S.hooks[h].clear();
        S.hookHoles[h] = 0;
    }
    S.startQueue.clear();
    S.delayed.clear();
    S.destroyQueue.clear();
    S.pendingWake.clear();
    S.pendingLoads.clear();
    // These point at scenes that are gone by now, so they must not outlive them.
    S.active = nullptr;
    S.loadTarget = nullptr;
}

// Tears down all objects before the systems reset, then restores the clocks and seeds the random
// numbers before making an empty scene. The systems stay added, and routine ids keep counting, so
// an id from before a reset does not match a new routine.
void Engine::Reset(const EngineOptions& options) {
    auto& S = State();
    Lifecycle::KillAll();
    for (size_t i = 0; i < S.systems.size(); ++i) S.systems[i]->OnReset();
    S.time = S.fixedTime = S.unscaledTime = S.realtime = S.levelLoadTime = S.accumulator = 0;
    S.deltaTime = S.unscaledDeltaTime = 0;
    S.fixedDeltaTime = 0.02f;
    S.timeScale = 1;
    S.maximumDeltaTime = 1.0f / 3.0f;
    S.frameCount = 0;
    S.fixedSteps = 0;
    S.inFixedStep = false;
    S.constructionDepth = 0;
    Random::InitState(options.randomSeed);
    S.active = Lifecycle::NewScene("Untitled");
}

}  // namespace skarvel
