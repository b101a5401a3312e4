/*
 * Keeps objects, their components and the engine-wide lists in step through creation, activation,
 * scene moves and destruction. Changes of activity or enabling end in Lifecycle::Refresh, which
 * compares the wanted state with the hooks already run and calls what is due. Destroy only queues
 * a handle; ProcessDestroyQueue later runs the hooks, unlinks the target and parks its memory in
 * the graveyard. The queues hold handle blocks instead of raw pointers, because hooks can destroy
 * what is still waiting in them. Everything shares the single EngineState returned by State().
 */
#include "engine/core/Object.h"

#include <algorithm>
#include <map>
#include <typeindex>
#include <typeinfo>

#include "engine/core/Construction.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeNames.h"
#include "engine/core/detail/Lifecycle.h"

namespace skarvel {

EngineState& State() {
    static EngineState s;
    return s;
}

// ---- creation -------------------------------------------------------------------------------

Object::~Object() {
    // Children are owned through the hierarchy.
    for (Transform* ch : transform_->children_) delete ch->object();
    // transform_ is owned by components_, which is destroyed only after this body, so the child
    // list is still usable here.
    transform_->children_.clear();
}

// The result is linked into a parent's children or a scene's roots, and that link is what later
// leads to its deletion; callers do not delete it.
Object* Object::Create(std::string name, Transform* parent) {
    auto& S = State();
    Object* o = new Object();
    o->name = std::move(name);
    auto t = std::make_unique<Transform>();
    o->transform_ = t.get();
    t->object_ = o;
    o->components_.push_back(std::move(t));
    if (parent) {
        Object* p = parent->object();
        o->scene_ = p->scene_;
        parent->children_.push_back(o->transform_);
        o->transform_->parent_ = parent;
        o->transform_->TouchChain();
        // A parent without a scene belongs to a template, so the new object becomes part of that
        // template and joins no root list.
        if (!o->scene_) {
            o->activeInHierarchy_ = p->activeInHierarchy_;
            return o;
        }
    } else {
        // While a scene is loading, new roots go to that scene and not to the active one.
        Scene* target = S.loadTarget ? S.loadTarget : S.active;
        if (!target) {
            // No scene yet (before the first Reset): make one so objects have a home.
            Engine::Reset();
            target = S.active;
        }
        Lifecycle::LinkRoot(o, target);
    }
    // An object created under an inactive parent starts inactive although its own flag is on, so
    // components added to it do not wake yet.
    o->activeInHierarchy_ = o->activeSelf_ && (!parent || parent->object()->activeInHierarchy_);
    return o;
}

Object* Object::CreateTemplate(std::string name) {
    Object* o = new Object();
    o->name = std::move(name);
    auto t = std::make_unique<Transform>();
    o->transform_ = t.get();
    t->object_ = o;
    o->components_.push_back(std::move(t));
    // Templates count as active so that lookups which skip inactive objects work on them; with no
    // scene, AttachComponent still gives them no hooks.
    o->activeInHierarchy_ = true;
    State().templates.push_back(o);
    return o;
}

// Takes ownership; a null or a second Transform gives null, and the rejected component is freed on
// return. Awake and OnEnable may already have run when this returns, unless a ConstructionScope is
// open.
Component* Object::AddComponent(std::unique_ptr<Component> c) {
    if (!c) return nullptr;
    if (dynamic_cast<Transform*>(c.get())) {
        Log::Error("An object has exactly one Transform; not adding another to '", name, "'");
        return nullptr;
    }
    Component* raw = c.get();
    // The owner and the list entry are set before attaching, so that Awake can already reach the
    // object and its other components.
    raw->object_ = this;
    components_.push_back(std::move(c));
    Lifecycle::AttachComponent(this, raw);
    return raw;
}

void Lifecycle::AttachComponent(Object* o, Component* c) {
    if (!o->scene_) return;  // templates get no hooks
    auto& S = State();
    c->live_ = true;
    // The component remembers its slot in each list, which lets Unlist clear it without searching.
    c->liveIndex_ = int64_t(S.live.size());
    S.live.push_back(c);
    uint16_t mask = HookMasks::Of(typeid(*c));
    c->hookMask_ = mask;
    // Mask bits 0 to 2 stand for the three hook lists: a mask ending in binary 101 joins lists 0
    // and 2 and skips list 1.
    for (int h = 0; h < 3; ++h)
        if (mask & (1 << h)) {
            c->hookIndex_[h] = int64_t(S.hooks[h].size());
            S.hooks[h].push_back(c);
        }
    // Slot 1 counts visual-only types and slot 0 the rest. Unlist repeats this test on the stored
    // mask, so the two must change together.
    if (mask & (HookWillRenderObject | HookVisibility)) ++S.renderListeners[(mask & HookVisualOnly) ? 1 : 0];
    Refresh(c);
}

// ---- activity -------------------------------------------------------------------------------

void Lifecycle::Refresh(Component* c) {
    // Safe to call repeatedly in the sense that flags record which hooks ran: with nothing
    // changed, no hook is called again.
    auto& S = State();
    // Postponed while a ConstructionScope is open. A component may be queued several times, which
    // does no harm since later refreshes find its flags already set.
    if (S.constructionDepth > 0) {
        S.pendingWake.push_back(c->handleBlock());
        return;
    }
    if (!c->live_ || c->destroyed()) return;
    Object* o = c->object_;
    bool active = o->activeInHierarchy_ && !c->destroyPending_ && !o->destroyPending_;
    // Routines stop when the object goes inactive or is being destroyed, but not when only the
    // component is disabled, because enabled_ is not part of `active`.
    if (!active) StopRoutinesOf(c);
    if (active && !c->awoken_) {
        // Set before the call, so an Awake that leads back into Refresh does not run a second
        // time.
        c->awoken_ = true;
        c->Awake();
        // Awake may have destroyed the component or switched its object off, so the state is
        // worked out afresh before OnEnable.
        if (c->destroyed()) return;
        active = o->activeInHierarchy_ && !c->destroyPending_ && !o->destroyPending_;
    }
    bool on = active && c->enabled_;
    if (on && !c->onEnableCalled_) {
        c->onEnableCalled_ = true;
        // Start is queued once. Enabling, disabling and enabling again before RunStarts calls
        // OnEnable twice but leaves one queue entry.
        if (!c->started_ && !c->startQueued_) {
            c->startQueued_ = true;
            S.startQueue.push_back(c->handleBlock());
        }
        c->OnEnable();
    } else if (!on && c->onEnableCalled_) {
        c->onEnableCalled_ = false;
        c->OnDisable();
    }
}

// Lists parents before their children, so hooks that follow this order reach the parent first.
void Lifecycle::CollectTree(Object* o, std::vector<Object*>& out) {
    out.push_back(o);
    for (Transform* ch : o->transform_->children_) CollectTree(ch->object(), out);
}

// Works downwards, since each child reads the flag its parent has just been given. A child whose
// own flag is on still becomes inactive under an inactive parent.
void Lifecycle::RecomputeActivity(Object* o) {
    Transform* p = o->transform_->parent_;
    o->activeInHierarchy_ = o->activeSelf_ && (p ? p->object()->activeInHierarchy_ : true);
    for (Transform* ch : o->transform_->children_) RecomputeActivity(ch->object());
}

void Lifecycle::RefreshTree(Object* o) {
    std::vector<Object*> tree;
    CollectTree(o, tree);
    // Hooks can add, move or destroy objects, so the walk finishes before the first hook runs, and
    // handles show which components are gone.
    std::vector<std::shared_ptr<HandleBlock>> handles;
    for (Object* x : tree)
        for (auto& c : x->components_)
            if (c->live_) handles.push_back(c->handleBlock());
    for (auto& h : handles)
        if (h->target) Refresh(static_cast<Component*>(h->target));
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // The flags of the whole subtree change before any hook runs, so a hook sees the final
    // activity of its relatives. A template gets the flags only.
    Lifecycle::RecomputeActivity(this);
    if (scene_) Lifecycle::RefreshTree(this);
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    Lifecycle::Refresh(this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && object_->activeInHierarchy_ && !destroyPending_;
}

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name; }

ConstructionScope::ConstructionScope() { ++State().constructionDepth; }

ConstructionScope::~ConstructionScope() {
    auto& S = State();
    // Only the outermost scope wakes components: with two nested scopes, the inner one takes the
    // depth from 2 to 1 and returns.
    if (--S.constructionDepth > 0) return;
    // Wake in creation order; hooks may create more, which wake at once.
    auto pending = std::move(S.pendingWake);
    S.pendingWake.clear();
    for (auto& h : pending)
        if (h->target) Lifecycle::Refresh(static_cast<Component*>(h->target));
}

// ---- scenes and hierarchy links --------------------------------------------------------------

void Lifecycle::LinkRoot(Object* o, Scene* s, int index) {
    auto& roots = s->roots_;
    // A negative or too large index appends. With three roots, -1 and 7 both put the object last,
    // while 1 puts it before the second.
    if (index < 0 || index > int(roots.size())) index = int(roots.size());
    roots.insert(roots.begin() + index, o);
    SetScene(o, s);
}

void Lifecycle::SetScene(Object* o, Scene* s) {
    o->scene_ = s;
    for (Transform* ch : o->transform_->children_) SetScene(ch->object(), s);
}

// An object is listed in exactly one place: its parent's children, its scene's roots or the
// templates. scene_ keeps its old value, so a caller that moves the object must link it again.
void Lifecycle::Unlink(Object* o) {
    Transform* t = o->transform_;
    if (t->parent_) {
        auto& v = t->parent_->children_;
        v.erase(std::remove(v.begin(), v.end(), t), v.end());
        t->parent_ = nullptr;
        t->TouchChain();
    } else if (o->scene_) {
        auto& v = o->scene_->roots_;
        v.erase(std::remove(v.begin(), v.end(), o), v.end());
    } else {
        auto& v = State().templates;
        v.erase(std::remove(v.begin(), v.end(), o), v.end());
    }
}

void DontDestroyOnLoad(Object* o) {
    if (!o || o->destroyed()) return;
    // Only roots sit in a scene's list, so the whole tree moves even when a child is given.
    Object* root = o->transform().root()->object();
    if (root->isTemplate()) return;
    Scene* keep = SceneManager::dontDestroyOnLoadScene();
    if (root->scene() == keep) return;
    // Unlink must come first, because it finds the old root list through scene_, which LinkRoot
    // overwrites.
    Lifecycle::Unlink(root);
    Lifecycle::LinkRoot(root, keep);
}

// ---- destruction ----------------------------------------------------------------------------

void Destroy(EngineObject* target, float delay) {
    if (!target || target->destroyed()) return;
    auto& S = State();
    if (delay > 0) {
        // The due time is in scaled game time: at time 10 a delay of 2.5 gives 12.5. A zero or
        // negative delay goes straight to the queue.
        S.delayed.push_back({target->handleBlock(), S.time + delay});
    } else {
        S.destroyQueue.push_back(target->handleBlock());
    }
}

void DestroyImmediate(EngineObject* target) {
    if (!target || target->destroyed()) return;
    if (auto o = dynamic_cast<Object*>(target)) {
        Lifecycle::DestroyObjectNow(o);
    } else if (auto c = dynamic_cast<Component*>(target)) {
        Lifecycle::DestroyComponentNow(c);
    }
    // During a frame, code of the destroyed object may still be on the call stack, so its memory
    // waits; outside a frame it is freed here.
    if (!State().inFrame) State().graveyard.clear();
}

void Lifecycle::DestroyObjectNow(Object* o, bool runHooks) {
    if (o->destroyed() || o->destroyPending_) return;
    std::vector<Object*> tree;
    CollectTree(o, tree);
    // Marking the tree before any hook runs makes a nested destruction of one of its objects
    // return early and makes Refresh treat its components as inactive.
    for (Object* x : tree) x->destroyPending_ = true;
    if (runHooks) {
        // OnDisable runs across the whole tree before the first OnDestroy, so OnDestroy finds its
        // relatives disabled but not yet released.
        for (Object* x : tree)
            for (auto& c : x->components_)
                if (c->live_ && !c->destroyed()) {
                    StopRoutinesOf(c.get());
                    if (c->onEnableCalled_) {
                        c->onEnableCalled_ = false;
                        c->OnDisable();
                    }
                }
        // A component that never woke gets no OnDestroy.
        for (Object* x : tree)
            for (auto& c : x->components_)
                if (c->live_ && c->awoken_ && !c->destroyed()) c->OnDestroy();
    }
    // Only the top object is unlinked. Its descendants stay attached, and ~Object deletes them
    // when the graveyard drops the top one.
    Unlink(o);
    Release(o);
    State().graveyard.emplace_back(o);
}

// Marks the tree destroyed and takes its components out of the hook lists. Memory goes with the
// graveyard at the end of the frame, so code still running on a destroyed object stays safe.
void Lifecycle::Release(Object* o) {
    for (auto& c : o->components_) {
        StopRoutinesOf(c.get());
        // Must precede clearing live_, since Unlist returns at once for a component that is not
        // live.
        Unlist(c.get());
        c->live_ = false;
        c->MarkDestroyed();
    }
    o->MarkDestroyed();
    for (Transform* ch : o->transform_->children_) Release(ch->object());
}

void Lifecycle::DestroyComponentNow(Component* c) {
    if (c->destroyed() || c->destroyPending_) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::Error("A Transform cannot be destroyed; destroy its object instead");
        return;
    }
    // Set before the hooks, so an OnDisable or OnDestroy that destroys this component again
    // returns early.
    c->destroyPending_ = true;
    if (c->live_) {
        StopRoutinesOf(c);
        if (c->onEnableCalled_) {
            c->onEnableCalled_ = false;
            c->OnDisable();
        }
        if (c->awoken_) c->OnDestroy();
    }
    auto& S = State();
    Unlist(c);
    c->live_ = false;
    c->MarkDestroyed();
    Object* o = c->object_;
    auto it = std::find_if(o->components_.begin(), o->components_.end(), [c](auto& p) { return p.get() == c; });
    if (it != o->components_.end()) {
        // Ownership moves to the graveyard instead of ending here, as the caller may be one of the
        // component's own methods.
        S.graveyard.push_back(std::move(*it));
        o->components_.erase(it);
    }
}

void Lifecycle::ProcessDestroyQueue() {
    auto& S = State();
    // Delayed destructions that are due join the queue.
    for (size_t i = 0; i < S.delayed.size();) {
        if (S.delayed[i].at <= S.time) {
            S.destroyQueue.push_back(S.delayed[i].target);
            // The next entry slides into slot i, so i does not advance after an erase.
            S.delayed.erase(S.delayed.begin() + long(i));
        } else {
            ++i;
        }
    }
    // OnDestroy may destroy more; keep going until the queue is empty.
    while (!S.destroyQueue.empty()) {
        // Hooks push to destroyQueue, so each round works on a batch moved out of it. A target
        // queued twice is skipped the second time.
        auto q = std::move(S.destroyQueue);
        S.destroyQueue.clear();
        for (auto& h : q) {
            EngineObject* t = h->target;
            if (!t) continue;
            if (auto o = dynamic_cast<Object*>(t)) {
                DestroyObjectNow(o);
            } else if (auto c = dynamic_cast<Component*>(t)) {
                DestroyComponentNow(c);
            }
        }
    }
}

void Lifecycle::RunStarts() {
    auto& S = State();
    // Start may enable more components; they join the end of the queue and start in this pass.
    for (size_t i = 0; i < S.startQueue.size(); ++i) {
        auto* c = static_cast<Component*>(S.startQueue[i]->target);
        if (!c) continue;
        // Cleared even when Start is skipped, so a component disabled before its turn is queued
        // again at its next enabling.
        c->startQueued_ = false;
        if (c->started_ || !c->onEnableCalled_) continue;
        c->started_ = true;
        c->Start();
    }
    S.startQueue.clear();
}

// Empties slots instead of erasing them, so the indices stored in other components stay valid and
// a loop over a list does not shift.
void Lifecycle::Unlist(Component* c) {
    auto& S = State();
    if (!c->live_) return;
    if (c->hookMask_ & (HookWillRenderObject | HookVisibility))
        --S.renderListeners[(c->hookMask_ & HookVisualOnly) ? 1 : 0];
    if (c->liveIndex_ >= 0 && size_t(c->liveIndex_) < S.live.size() && S.live[c->liveIndex_] == c) {
        S.live[c->liveIndex_] = nullptr;
        ++S.liveHoles;
    }
    for (int h = 0; h < 3; ++h) {
        int64_t i = c->hookIndex_[h];
        if (i >= 0 && size_t(i) < S.hooks[h].size() && S.hooks[h][i] == c) {
            S.hooks[h][i] = nullptr;
            ++S.hookHoles[h];
        }
        c->hookIndex_[h] = -1;
    }
}

namespace {
// Drops the null slots of a list once they are a quarter of it, renumbering what stays.
template <class Index> void Compact(std::vector<Component*>& list, size_t& holes, Index index) {
    // With 100 slots, 24 holes are left alone (96 is below 100), while 25 holes shrink the list to
    // 75 with its order kept.
    if (holes == 0 || holes * 4 < list.size()) return;
    size_t j = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (Component* c = list[i]) {
            index(c) = int64_t(j);
            list[j++] = c;
        }
    }
    list.resize(j);
    holes = 0;
}
}  // namespace

// Slots move here, so it must not run while a loop holds a position in one of these lists.
void Lifecycle::CompactLive() {
    auto& S = State();
    Compact(S.live, S.liveHoles, [](Component* c) -> int64_t& { return c->liveIndex_; });
    for (int h = 0; h < 3; ++h)
        Compact(S.hooks[h], S.hookHoles[h], [h](Component* c) -> int64_t& { return c->hookIndex_[h]; });
}

namespace {
std::map<std::type_index, uint16_t>& Masks() {
    // Built on first use, so types can register during static initialisation.
    static std::map<std::type_index, uint16_t> m;
    return m;
}
}  // namespace

void HookMasks::Register(const std::type_info& type, uint16_t mask) { Masks()[std::type_index(type)] = mask; }

// Looks up the exact type: a class derived from a registered one needs its own entry, and an
// unregistered type is given HookAll.
uint16_t HookMasks::Of(const std::type_info& type) {
    auto& m = Masks();
    auto it = m.find(std::type_index(type));
    return it == m.end() ? uint16_t(HookAll) : it->second;
}

const std::vector<Component*>& LiveComponents() { return State().live; }

// ---- lookups --------------------------------------------------------------------------------

namespace {
// Walks depth first through the loaded scenes, then the keep-alive scene, until `match` returns
// true; a match that returns false throughout visits every active object.
template <class F> Object* FindInScenes(F&& match) {
    auto& S = State();
    std::vector<Scene*> scenes;
    for (auto& s : S.scenes)
        if (s->isLoaded()) scenes.push_back(s.get());
    if (S.keepAlive) scenes.push_back(S.keepAlive.get());
    std::vector<Object*> stack;
    for (Scene* s : scenes) {
        for (Object* r : s->GetRootGameObjects()) {
            stack.assign(1, r);
            while (!stack.empty()) {
                Object* o = stack.back();
                stack.pop_back();
                // Skipping an object also skips its subtree, as its children are not pushed.
                if (!o->activeInHierarchy() || o->destroyPending()) continue;
                if (match(o)) return o;
                auto& ch = o->transform().children();
                // Pushed in reverse so that the first child is popped first.
                for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->object());
            }
        }
    }
    return nullptr;
}
}  // namespace

Object* Object::Find(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        // "/Root/Arm/Hand" and "Root/Arm/Hand" both give the root name "Root" and the rest
        // "Arm/Hand".
        std::string path = name[0] == '/' ? name.substr(1) : name;
        auto slash = path.find('/');
        std::string rootName = path.substr(0, slash);
        std::string rest = path.substr(slash + 1);
        Object* hit = nullptr;
        FindInScenes([&](Object* o) {
            if (o->transform().parent() || o->name != rootName) return false;
            Transform* t = o->transform().Find(rest);
            // An inactive hit does not end the search; another root of the same name may still
            // match.
            if (t && t->object()->activeInHierarchy()) hit = t->object();
            return hit != nullptr;
        });
        return hit;
    }
    return FindInScenes([&](Object* o) { return o->name == name; });
}

Object* Object::FindWithTag(const std::string& tag) {
    return FindInScenes([&](Object* o) { return o->tag == tag; });
}

std::vector<Object*> Object::FindGameObjectsWithTag(const std::string& tag) {
    std::vector<Object*> out;
    FindInScenes([&](Object* o) {
        if (o->tag == tag) out.push_back(o);
        return false;
    });
    return out;
}

std::string Component::TypeName() const { return TypeNames::Of(typeid(*this)); }

}  // namespace skarvel
