#pragma once
// The content cache: loads object templates and records by resource path from the content folders.
#include <string>
#include <vector>

#include "engine/content/Fields.h"
#include "engine/content/Record.h"

namespace skarvel {

// Document form of an object: {"id", "name", "tag", "layer", "active", "position", "rotation" (Euler
// degrees, or one number for z), "scale", "components": [{"type", "$id", "enabled", ...fields}],
// "children": [...]}, or {"template": "@path", "name", ...} for an instance of another template.
//
// Content by resource path: "Vehicles/rusty" is the file Vehicles/rusty.json in the first content
// folder that has it (generated content first, then the sources). A file is either an object
// template ({"name": ..., "components": [...], "children": [...]}) or a record
// ({"record": "GameSettings", ...fields}). Loaded once, shared, released on Engine::Reset.
class Resources {
public:
    static void SetContentDirs(std::vector<std::string> dirs);
    static const std::vector<std::string>& contentDirs();
    // Full path of a file under the content folders, or empty.
    static std::string FindFile(const std::string& relativePath);

    // The template or record at this path, or null (with an error logged) when there is none.
    static EngineObject* Load(const std::string& path);
    template <class T> static T* Load(const std::string& path) { return RefTargetAs<T>(Load(path)); }
    // Whether a resource exists, without logging.
    static bool Exists(const std::string& path);
    // Makes a template or record made in code loadable under `path` (records are then owned here).
    static void Add(const std::string& path, Object* templateRoot);
    static void Add(const std::string& path, std::unique_ptr<Record> record);
    // The path a resource was loaded or added under, or empty.
    static std::string PathOf(const EngineObject* resource);
};

// Copies an object (a template or a live object) with its children and components into the active
// scene, or under `parent`. References between objects and components inside the copied hierarchy
// point into the copy; references to anything outside stay as they are. Hooks of the copy run
// after every field has been copied.
Object* Instantiate(const Object* original, Transform* parent = nullptr);
Object* Instantiate(const Object* original, const Vector3& position, const Quaternion& rotation,
                    Transform* parent = nullptr);
template <class T> T* Instantiate(const T* component, Transform* parent = nullptr) {
    if (!component) return nullptr;
    Object* copy = Instantiate(component->object(), parent);
    return copy ? copy->template GetComponent<T>() : nullptr;
}
template <class T>
T* Instantiate(const T* component, const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr) {
    if (!component) return nullptr;
    Object* copy = Instantiate(component->object(), position, rotation, parent);
    return copy ? copy->template GetComponent<T>() : nullptr;
}

// Builds objects from the JSON form of an object (as in template files) under `parent` (or as a
// template when asTemplate). Returns the root, or null on a malformed document.
Object* BuildFromJson(const Json& object, Transform* parent, bool asTemplate, const std::string& where);
// Loads a scene document ({"objects": [...]}) into the scene being loaded.
bool BuildSceneFromJson(const Json& scene, const std::string& where);
// The JSON form of an object and its children (for dumps and tools).
Json DumpObject(const Object* root);
Json DumpRecord(const Record* record);

}  // namespace skarvel
