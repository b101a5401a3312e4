#pragma once
// Scene: a loaded scene as an ordered list of root objects.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"

namespace skarvel {

class Object;

// A loaded scene: an ordered list of root objects.
class Scene {
public:
    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    const std::vector<Object*>& GetRootGameObjects() const { return roots_; }
    int rootCount() const { return int(roots_.size()); }
    int handle() const { return handle_; }

private:
    friend class SceneManager;
    friend class Object;
    friend class Transform;
    friend class Lifecycle;
    std::string name_;
    std::vector<Object*> roots_;
    bool loaded_ = false;
    int handle_ = 0;
};

enum class LoadSceneMode { Single, Additive };

// Builds the content of a scene into the scene being loaded (Object::Create puts objects there).
using SceneBuilder = std::function<void(Scene&)>;
// Scenes from some other source (JSON documents): whether it has one, and filling one by name.
struct SceneSource {
    std::function<bool(const std::string& name)> exists;
    std::function<bool(const std::string& name, Scene&)> load;
};

class SceneManager {
public:
    static void RegisterScene(const std::string& name, SceneBuilder builder);
    static void SetSceneSource(SceneSource source);
    // Whether a scene of this name can be loaded.
    static bool CanLoad(const std::string& name);

    // Loads at once. Single mode first destroys every loaded scene's objects, except those kept
    // with DontDestroyOnLoad, and makes the new scene active. Returns the scene, or null (with an
    // error logged) when there is no scene of that name.
    static Scene* LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads over the next frames: progress rises, then the scene is built and the operation completes.
    static AsyncOperation LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    static AsyncOperation UnloadSceneAsync(const std::string& name);
    static bool UnloadScene(Scene* scene);

    static Scene* GetActiveScene();
    static bool SetActiveScene(Scene* scene);
    static Scene* GetSceneByName(const std::string& name);
    // The loaded scenes (not counting the one that keeps objects alive across loads).
    static int sceneCount();
    static Scene* GetSceneAt(int index);
    // The scene holding the objects kept alive across loads.
    static Scene* dontDestroyOnLoadScene();

    // Called after a scene has been loaded and its objects have woken.
    static int AddSceneLoaded(std::function<void(Scene&, LoadSceneMode)> f);
    static void RemoveSceneLoaded(int id);
};

}  // namespace skarvel
