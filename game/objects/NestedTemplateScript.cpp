#include "game/objects/NestedTemplateScript.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

void NestedTemplateScript::Awake() {
    std::vector<Object*> previews;
    for (Transform* c : transform().children()) previews.push_back(c->object());
    for (Object* o : previews) {
        o->SetActive(false);
        DestroyImmediate(o);
    }
    Object* t = templateObject.get();
    if (!t) return;
    Object* copy = Instantiate(t, &transform());
    if (!copy) return;
    copy->transform().SetLocalPosition({0, 0, 0});
    copy->transform().SetLocalScale({1, 1, 1});
    instance_ = Ref<Object>(copy);
    // An interface holder takes the size of what it holds.
    RectTransform* own = GetComponent<RectTransform>();
    RectTransform* held = copy->GetComponent<RectTransform>();
    if (own && held) own->SetSizeDelta({held->rect().width, held->rect().height});
}

}  // namespace skarvel
