#pragma once
// Component: the base of everything attached to an Object, with its lifecycle and event hooks.
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Ref.h"

namespace skarvel {

class Object;
class Transform;
class Routine;
class Collision2D;
class Collider2D;
class Joint2D;
struct PointerEventData;

using RoutineId = uint64_t;

// A behaviour attached to an Object. Hooks of disabled components and inactive objects do not run.
class Component : public EngineObject {
public:
    Component() = default;
    ~Component() override;

    Object* object() const { return object_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    // Started and enabled on an active object: its per-frame hooks run.
    bool runsHooks() const { return started_ && onEnableCalled_; }
    // Whether its type overrides any of these hooks (HookBits); always true for unregistered types.
    bool overrides(uint16_t hookBits) const { return (hookMask_ & hookBits) != 0; }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Routines run until they finish, are stopped, or this component's object is destroyed or
    // deactivated. Starting one runs it at once up to its first wait.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Name of the registered type (for content and dumps); the C++ name when unregistered.
    std::string TypeName() const;

    // Hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    virtual void OnWillRenderObject() {}
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
    virtual void OnTriggerEnter2D(Collider2D*) {}
    virtual void OnTriggerExit2D(Collider2D*) {}
    virtual void OnJointBreak2D(Joint2D*) {}
    virtual void OnApplicationPause(bool) {}
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}

private:
    friend class Object;
    friend class Transform;
    friend class Lifecycle;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;         // registered for hooks (its object is in a loaded scene)
    bool onEnableCalled_ = false;  // OnEnable was the last of OnEnable/OnDisable delivered
    bool destroyPending_ = false;
    bool startQueued_ = false;
    int64_t liveIndex_ = -1;
    // Places in the per-hook lists (FixedUpdate, Update, LateUpdate); -1 when not listed.
    int64_t hookIndex_[3] = {-1, -1, -1};
    uint16_t hookMask_ = 0x1fff;  // every hook (HookAll) until listed
};

// Which per-frame and pointer hooks a component type overrides, so the frame visits only those
// that do and UI events go to the objects that handle them. Registered types tell it at
// registration; unregistered ones get every hook.
enum HookBits : uint16_t {
    HookFixedUpdate = 1,
    HookUpdate = 2,
    HookLateUpdate = 4,
    HookWillRenderObject = 8,
    HookVisibility = 16,  // OnBecameVisible or OnBecameInvisible
    HookPointerDown = 32,
    HookPointerUp = 64,
    HookPointerClick = 128,
    HookPointerEnter = 256,
    HookPointerExit = 512,
    HookBeginDrag = 1024,
    HookDrag = 2048,
    HookEndDrag = 4096,
    HookAll = 8191,
    // The type's per-frame and render hooks only change what is drawn (a `static constexpr bool
    // kVisualOnly = true` member says so): they are skipped while no render backend is attached.
    HookVisualOnly = 8192
};

template <class T> constexpr uint16_t HookMaskOf() {
    uint16_t m = 0;
    // A member pointer's class is where the function was last declared: Component's own means
    // no override anywhere between.
    if (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= HookFixedUpdate;
    if (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= HookUpdate;
    if (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= HookLateUpdate;
    if (!std::is_same_v<decltype(&T::OnWillRenderObject), void (Component::*)()>) m |= HookWillRenderObject;
    if (!std::is_same_v<decltype(&T::OnBecameVisible), void (Component::*)()> ||
        !std::is_same_v<decltype(&T::OnBecameInvisible), void (Component::*)()>)
        m |= HookVisibility;
    using Pointer = void (Component::*)(const PointerEventData&);
    if (!std::is_same_v<decltype(&T::OnPointerDown), Pointer>) m |= HookPointerDown;
    if (!std::is_same_v<decltype(&T::OnPointerUp), Pointer>) m |= HookPointerUp;
    if (!std::is_same_v<decltype(&T::OnPointerClick), Pointer>) m |= HookPointerClick;
    if (!std::is_same_v<decltype(&T::OnPointerEnter), Pointer>) m |= HookPointerEnter;
    if (!std::is_same_v<decltype(&T::OnPointerExit), Pointer>) m |= HookPointerExit;
    if (!std::is_same_v<decltype(&T::OnBeginDrag), Pointer>) m |= HookBeginDrag;
    if (!std::is_same_v<decltype(&T::OnDrag), Pointer>) m |= HookDrag;
    if (!std::is_same_v<decltype(&T::OnEndDrag), Pointer>) m |= HookEndDrag;
    if constexpr (requires { T::kVisualOnly; })
        if (T::kVisualOnly) m |= HookVisualOnly;
    return m;
}

class HookMasks {
public:
    static void Register(const std::type_info& type, uint16_t mask);
    static uint16_t Of(const std::type_info& type);
};

}  // namespace skarvel
