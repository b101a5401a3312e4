#include <algorithm>
#include <map>

#include "engine/core/Construction.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/detail/Lifecycle.h"

namespace skarvel {

namespace {
std::map<std::string, SceneBuilder>& Builders() {
    static std::map<std::string, SceneBuilder> m;
    return m;
}
SceneSource& Source() {
    static SceneSource s;
    return s;
}

void DestroySceneObjects(Scene& s) {
    auto roots = s.GetRootGameObjects();
    for (Object* r : roots)
        if (!r->destroyed()) Lifecycle::DestroyObjectNow(r);
}
}  // namespace

void SceneManager::RegisterScene(const std::string& name, SceneBuilder builder) { Builders()[name] = std::move(builder); }

void SceneManager::SetSceneSource(SceneSource source) { Source() = std::move(source); }

bool SceneManager::CanLoad(const std::string& name) {
    if (Builders().count(name)) return true;
    return Source().exists && Source().exists(name);
}

Scene* SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    auto& S = State();
    auto b = Builders().find(name);
    if (b == Builders().end() && !(Source().exists && Source().exists(name))) {
        Log::Error("No scene named '", name, "'");
        return nullptr;
    }
    if (mode == LoadSceneMode::Single) {
        for (auto& s : S.scenes) DestroySceneObjects(*s);
        for (auto& s : S.scenes) {
            s->loaded_ = false;
            S.sceneGraveyard.push_back(std::move(s));
        }
        S.scenes.clear();
        S.active = nullptr;
    }
    auto scene = std::make_unique<Scene>();
    scene->name_ = name;
    scene->handle_ = S.nextSceneHandle++;
    Scene* raw = scene.get();
    S.scenes.push_back(std::move(scene));
    bool ok = true;
    {
        ConstructionScope batch;
        Scene* previousTarget = S.loadTarget;
        S.loadTarget = raw;
        if (b != Builders().end()) {
            b->second(*raw);
        } else {
            ok = Source().load(name, *raw);
        }
        S.loadTarget = previousTarget;
        raw->loaded_ = true;
        if (mode == LoadSceneMode::Single || !S.active) {
            S.active = raw;
            S.levelLoadTime = S.inFixedStep ? S.fixedTime : S.time;
        }
        if (!ok) {
            Log::Error("No scene named '", name, "'");
            DestroySceneObjects(*raw);
        }
    }
    if (!ok) {
        auto it = std::find_if(S.scenes.begin(), S.scenes.end(), [raw](auto& p) { return p.get() == raw; });
        if (S.active == raw) S.active = nullptr;
        S.sceneGraveyard.push_back(std::move(*it));
        S.scenes.erase(it);
        if (!S.active) {
            if (!S.scenes.empty()) {
                S.active = S.scenes.front().get();
            } else {
                // Never leave the game without a scene to put objects in.
                S.active = Lifecycle::NewScene("Untitled");
            }
        }
        return nullptr;
    }
    auto listeners = S.sceneLoaded;
    for (auto& [id, f] : listeners) f(*raw, mode);
    return raw;
}

AsyncOperation SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    auto& S = State();
    AsyncOperation op;
    S.pendingLoads.push_back({name, mode, op, S.frameCount, false});
    return op;
}

AsyncOperation SceneManager::UnloadSceneAsync(const std::string& name) {
    auto& S = State();
    AsyncOperation op;
    S.pendingLoads.push_back({name, LoadSceneMode::Additive, op, S.frameCount, true});
    return op;
}

bool SceneManager::UnloadScene(Scene* scene) {
    auto& S = State();
    auto it = std::find_if(S.scenes.begin(), S.scenes.end(), [scene](auto& p) { return p.get() == scene; });
    if (it == S.scenes.end()) return false;
    DestroySceneObjects(*scene);
    scene->loaded_ = false;
    bool wasActive = S.active == scene;
    // Keep the Scene itself until the end of the frame: callers may still hold it.
    S.sceneGraveyard.push_back(std::move(*it));
    S.scenes.erase(it);
    if (wasActive) S.active = S.scenes.empty() ? nullptr : S.scenes.front().get();
    if (!S.active) S.active = Lifecycle::NewScene("Untitled");
    return true;
}

Scene* Lifecycle::NewScene(const std::string& name) {
    auto& S = State();
    auto scene = std::make_unique<Scene>();
    scene->name_ = name;
    scene->loaded_ = true;
    scene->handle_ = S.nextSceneHandle++;
    Scene* raw = scene.get();
    S.scenes.push_back(std::move(scene));
    return raw;
}

void Lifecycle::ProcessPendingLoads() {
    auto& S = State();
    // One frame to report loading progress, the next to build the scene: the caller's routine sees
    // the operation done after the updates of that frame.
    for (size_t i = 0; i < S.pendingLoads.size();) {
        PendingLoad& p = S.pendingLoads[i];
        int64_t age = S.frameCount - p.requestedFrame;
        if (age >= 2 || (p.unload && age >= 1)) {
            PendingLoad job = p;
            S.pendingLoads.erase(S.pendingLoads.begin() + long(i));
            if (job.unload) {
                if (Scene* s = SceneManager::GetSceneByName(job.name)) SceneManager::UnloadScene(s);
            } else {
                SceneManager::LoadScene(job.name, job.mode);
            }
            job.op.Complete();
            continue;
        }
        if (age >= 1) p.op.SetProgress(0.9f);
        ++i;
    }
}

Scene* SceneManager::GetActiveScene() { return State().active; }

bool SceneManager::SetActiveScene(Scene* scene) {
    auto& S = State();
    for (auto& s : S.scenes)
        if (s.get() == scene && s->loaded_) {
            S.active = scene;
            return true;
        }
    return false;
}

Scene* SceneManager::GetSceneByName(const std::string& name) {
    for (auto& s : State().scenes)
        if (s->name_ == name && s->loaded_) return s.get();
    return nullptr;
}

int SceneManager::sceneCount() { return int(State().scenes.size()); }

Scene* SceneManager::GetSceneAt(int index) {
    auto& v = State().scenes;
    return index >= 0 && index < int(v.size()) ? v[size_t(index)].get() : nullptr;
}

Scene* SceneManager::dontDestroyOnLoadScene() {
    auto& S = State();
    if (!S.keepAlive) {
        S.keepAlive = std::make_unique<Scene>();
        S.keepAlive->name_ = "DontDestroyOnLoad";
        S.keepAlive->loaded_ = true;
        S.keepAlive->handle_ = -1;
    }
    return S.keepAlive.get();
}

int SceneManager::AddSceneLoaded(std::function<void(Scene&, LoadSceneMode)> f) {
    auto& S = State();
    int id = S.nextListener++;
    S.sceneLoaded[id] = std::move(f);
    return id;
}

void SceneManager::RemoveSceneLoaded(int id) { State().sceneLoaded.erase(id); }

}  // namespace skarvel
