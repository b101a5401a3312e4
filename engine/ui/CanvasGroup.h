#pragma once
// CanvasGroup: fades, disables or lets raycasts through a whole UI subtree.
#include "engine/core/Component.h"

namespace skarvel {

class Object;

// Fades and locks a whole subtree. Values multiply (alpha) or combine with "and" down the tree,
// up to the first group that ignores its parents.
class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    template <class V> void Fields(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
        v("blocksRaycasts", blocksRaycasts);
        v("ignoreParentGroups", ignoreParentGroups);
    }
    void OnEnable() override;
    void OnDisable() override;
};

// What the groups above (and on) an object add up to.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    // Folds one more group in (walking up); returns false when groups above no longer count.
    bool Fold(const CanvasGroup& g) {
        alpha *= g.alpha;
        interactable = interactable && g.interactable;
        blocksRaycasts = blocksRaycasts && g.blocksRaycasts;
        return !g.ignoreParentGroups;
    }
};
GroupState GroupStateOf(const Object* o);

}  // namespace skarvel
