#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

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
    // Graphics, groups and raycasters all sit beside a box; an object without one only passes
    // the walk on to its children.
    const RectTransform* rt = RectTransform::Of(o);
    bool here = blocks;
    if (rt) {
        if (!isRoot)
            if (GraphicRaycaster* r = rt->raycaster(); r && r->canvas() && r->canvas()->enabled()) return nullptr;
        // A group that ignores its parents starts afresh.
        if (const CanvasGroup* g = rt->canvasGroup()) here = (g->ignoreParentGroups || blocks) && g->blocksRaycasts;
    }
    const auto& kids = o->transform().children();
    // Children clipped away at this point take nothing.
    if (!(rt && rt->rectMask() && !rt->worldRect().Contains(p)))
        for (size_t i = kids.size(); i-- > 0;)
            if (Graphic* g = Walk(kids[i]->object(), p, here, false)) return g;
    if (!here || !rt) return nullptr;
    Graphic* g = rt->graphic();
    return g && g->raycastTarget && g->Raycast(p) ? g : nullptr;
}
}  // namespace

void GraphicRaycaster::OnEnable() {
    List().push_back(this);
    RectTransform::Track<GraphicRaycaster>(this, &RectTransform::raycaster_, true);
}
void GraphicRaycaster::OnDisable() {
    RectTransform::Track<GraphicRaycaster>(this, &RectTransform::raycaster_, false);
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


}  // namespace skarvel
