/*
 * Answers questions about the UI from the live object tree: it finds objects by path, measures
 * them on screen and tests whether they show, accept input and are hit. Reachable builds on the
 * others, asking Visible first and then HitTest at the centre of ScreenRect. Measuring and hit
 * testing run LayoutRebuilder first, so boxes are read after layout.
 */
#include "engine/ui/UiQuery.h"

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/render/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace skarvel::UiQuery {

namespace {
Object* Search(Object* o, const std::string& name) {
    if (o->destroyPending()) return nullptr;
    if (o->name == name) return o;
    for (Transform* t : o->transform().children())
        if (Object* f = Search(t->object(), name)) return f;
    return nullptr;
}

// Stops at the first root for which f returns an object. The dontDestroyOnLoad scene comes last,
// so the other scenes win when a name occurs in both.
template <class F> Object* EachRoot(F&& f) {
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        if (Scene* s = SceneManager::GetSceneAt(i))
            for (Object* r : s->GetRootGameObjects())
                if (Object* hit = f(r)) return hit;
    if (Scene* s = SceneManager::dontDestroyOnLoadScene())
        for (Object* r : s->GetRootGameObjects())
            if (Object* hit = f(r)) return hit;
    return nullptr;
}
}  // namespace

Object* Find(const std::string& path) {
    if (path.empty()) return nullptr;
    // "Menu/List/Row" splits into first "Menu" and rest "List/Row"; without a slash, rest stays
    // empty and the name alone decides.
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    // Every object named like the first part is a candidate start, in search order.
    return EachRoot([&](Object* root) -> Object* {
        std::vector<Object*> stack{root};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            if (o->destroyPending()) continue;
            if (o->name == first) {
                if (rest.empty()) return o;
                // A candidate that lacks the rest of the path does not end the search: its
                // children are still tried.
                if (Transform* t = o->transform().Find(rest)) return t->object();
            }
            const auto& kids = o->transform().children();
            // Pushed last to first, so the first child is popped next and the search stays depth
            // first.
            for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]->object());
        }
        return nullptr;
    });
}

std::string PathOf(const Object* o) {
    if (!o) return {};
    std::string p = o->name;
    for (Transform* t = o->transform().parent(); t; t = t->parent()) p = t->object()->name + "/" + p;
    return p;
}

Rect ScreenRect(const Object* o) {
    if (!o) return {};
    LayoutRebuilder::Run();
    auto* rt = o->GetComponent<RectTransform>();
    return rt ? rt->worldRect() : Rect();
}

bool Visible(const Object* o) {
    if (!o || o->destroyPending() || !o->activeInHierarchy()) return false;
    if (GroupStateOf(o).alpha <= 0) return false;
    Rect r = ScreenRect(o);
    Rect screen(0, 0, float(Screen::width()), float(Screen::height()));
    if (!(r.width > 0 && r.height > 0 && r.Overlaps(screen))) return false;
    // Clipped away entirely by a mask above it (a row scrolled out of its list).
    auto* rt = o->GetComponent<RectTransform>();
    // Starts above the object, so its own mask is not tested against its own box.
    for (const RectTransform* p = rt ? rt->parentRect() : nullptr; p; p = p->parentRect())
        if (p->rectMask() && !r.Overlaps(p->worldRect())) return false;
    return true;
}

bool Interactable(const Object* o) {
    if (!o || o->destroyPending() || !o->activeInHierarchy()) return false;
    auto* s = o->GetComponent<Selectable>();
    return s && s->enabled() && s->IsInteractable();
}

Graphic* HitTest(const Vector2& p) {
    LayoutRebuilder::Run();
    if (EventSystem* es = EventSystem::current()) return es->Raycast(p).graphic;
    RaycastResult best;
    for (GraphicRaycaster* r : GraphicRaycaster::all()) {
        // Once something is hit, only a raycaster with a higher sortingOrder can replace it; on a
        // tie the one listed first keeps the hit.
        if (best.valid() && r->sortingOrder() <= best.sortingOrder) continue;
        RaycastResult hit = r->Raycast(p);
        if (hit.valid()) best = hit;
    }
    return best.graphic;
}

bool Reachable(const Object* o) {
    if (!Visible(o)) return false;
    Graphic* g = HitTest(ScreenRect(o).center());
    // The hit may be a child, such as a label on a button, so the climb from the graphic looks for
    // o among its ancestors. With no hit the loop does not run.
    for (Transform* t = g ? &g->transform() : nullptr; t; t = t->parent())
        if (t->object() == o) return true;
    return false;
}

}  // namespace skarvel::UiQuery
