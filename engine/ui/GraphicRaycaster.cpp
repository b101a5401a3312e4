#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace skarvel {

namespace {
std::vector<GraphicRaycaster*>& List() {
    static std::vector<GraphicRaycaster*> v;
    return v;
}

// Back to front is pre-order; front to back is the reverse: children last to first, each
// before its parent. `blocks` is what the groups above allow.
Graphic* Walk(const Object* o, const Vector2& p, bool blocks, bool isRoot) {
    if (!o->activeInHierarchy() || o->destroyPending()) return nullptr;
    if (!isRoot)
        if (auto* c = o->GetComponent<Canvas>(); c && c->enabled())
            if (auto* r = o->GetComponent<GraphicRaycaster>(); r && r->enabled()) return nullptr;
    // Groups on this object fold in; one that ignores its parents starts afresh.
    bool reset = false, self = true;
    for (auto& c : o->components())
        if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
            reset = reset || g->ignoreParentGroups;
            self = self && g->blocksRaycasts;
        }
    bool here = (reset || blocks) && self;
    const auto& kids = o->transform().children();
    for (size_t i = kids.size(); i-- > 0;)
        if (Graphic* g = Walk(kids[i]->object(), p, here, false)) return g;
    if (!here) return nullptr;
    for (auto& c : o->components())
        if (auto* g = dynamic_cast<Graphic*>(c.get());
            g && g->raycastTarget && g->enabled() && !c->destroyed() && g->Raycast(p))
            return g;
    return nullptr;
}
}  // namespace

void GraphicRaycaster::OnEnable() { List().push_back(this); }
void GraphicRaycaster::OnDisable() {
    auto& v = List();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
const std::vector<GraphicRaycaster*>& GraphicRaycaster::all() { return List(); }
void GraphicRaycaster::ResetRegistry() { List().clear(); }

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

int GraphicRaycaster::sortingOrder() const {
    auto* c = canvas();
    return c ? c->sortingOrder : 0;
}

RaycastResult GraphicRaycaster::Raycast(const Vector2& p) const {
    RaycastResult r;
    if (!blockingEnabled || !isActiveAndEnabled()) return r;
    if (auto* c = canvas(); c && !c->pixelRect().Contains(p)) return r;
    // Groups above the canvas count too.
    bool blocks = true;
    if (Transform* parent = transform().parent()) blocks = GroupStateOf(parent->object()).blocksRaycasts;
    if (Graphic* g = Walk(object(), p, blocks, true)) {
        r.graphic = g;
        r.object = g->object();
        r.screenPosition = p;
        r.sortingOrder = sortingOrder();
    }
    return r;
}

SKARVEL_COMPONENT(GraphicRaycaster)

}  // namespace skarvel
