#pragma once
// Object: a scene entity with name, tag, layer, active flag, Transform and components.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace skarvel {

class Scene;

// A thing in a scene (or a template outside any scene): name, tag, layer, active flag,
// a Transform and components.
class Object final : public EngineObject {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    ~Object() override;

    // A new object in the active scene, or under `parent` (in the parent's scene, or a template
    // when the parent is one).
    static Object* Create(std::string name = "GameObject", Transform* parent = nullptr);
    // A new template: an object outside every scene whose hooks never run; Instantiate copies it.
    static Object* CreateTemplate(std::string name = "GameObject");

    Transform& transform() const { return *transform_; }
    Scene* scene() const { return scene_; }
    bool isTemplate() const { return scene_ == nullptr; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }

    template <class T, class... Args> T* AddComponent(Args&&... args) {
        return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    Component* AddComponent(std::unique_ptr<Component> c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get()); p && !c->destroyPending_) return p;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get()); p && !c->destroyPending_) out.push_back(p);
        return out;
    }
    // This object first, then its descendants depth first.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto p = GetComponent<T>()) return p;
        for (Transform* ch : transform_->children_)
            if (auto p = ch->object()->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // This object first, then its ancestors.
    template <class T> T* GetComponentInParent(bool includeInactive = false) const {
        for (const Object* o = this; o; o = o->transform_->parent_ ? o->transform_->parent_->object() : nullptr) {
            if (!includeInactive && !o->activeInHierarchy_ && !o->isTemplate()) continue;
            if (auto p = o->GetComponent<T>()) return p;
        }
        return nullptr;
    }

    // The first active object in the loaded scenes with this name; a name with '/' is a path from a root.
    static Object* Find(const std::string& name);
    static Object* FindWithTag(const std::string& tag);
    static std::vector<Object*> FindGameObjectsWithTag(const std::string& tag);

    bool destroyPending() const { return destroyPending_; }

private:
    friend class Transform;
    friend class Component;
    friend class Lifecycle;
    friend class Scene;
    Object() = default;

    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get()); p && !c->destroyPending_) out.push_back(p);
        for (Transform* ch : transform_->children_) ch->object()->CollectInChildren<T>(out, includeInactive);
    }

    Transform* transform_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
};

template <class T> T* Component::GetComponent() const { return object_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return object_->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent(bool inc) const { return object_->GetComponentInParent<T>(inc); }
template <class T> std::vector<T*> Component::GetComponents() const { return object_->GetComponents<T>(); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return object_->GetComponentsInChildren<T>(inc);
}

// End-of-frame destruction of an object (with its children) or a component; with a delay, after
// that many seconds of game time.
void Destroy(EngineObject* target, float delay = 0.0f);
inline void Destroy(Object* o, float delay = 0.0f) { Destroy(static_cast<EngineObject*>(o), delay); }
inline void Destroy(Component* c, float delay = 0.0f) { Destroy(static_cast<EngineObject*>(c), delay); }
// Destroys at once (hooks run now).
void DestroyImmediate(EngineObject* target);
// Keeps a root object (the root of the given object) alive across single scene loads.
void DontDestroyOnLoad(Object* o);

// Every component in the loaded scenes, in creation order; removed ones leave null slots.
const std::vector<Component*>& LiveComponents();
// Components of type T in the loaded scenes, in creation order; by default only on active objects.
template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (Component* c : LiveComponents())
        if (auto p = dynamic_cast<T*>(c); p && !c->object()->destroyPending() &&
                                          (includeInactive || c->object()->activeInHierarchy()))
            out.push_back(p);
    return out;
}
template <class T> T* FindObjectOfType(bool includeInactive = false) {
    for (Component* c : LiveComponents())
        if (auto p = dynamic_cast<T*>(c); p && !c->object()->destroyPending() &&
                                          (includeInactive || c->object()->activeInHierarchy()))
            return p;
    return nullptr;
}

}  // namespace skarvel
