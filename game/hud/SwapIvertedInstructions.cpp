#include "game/hud/SwapIvertedInstructions.h"

#include <algorithm>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/platform/Preferences.h"
#include "game/core/PrefsKeys.h"

namespace skarvel {

namespace {

void SwapLists(std::vector<Ref<RectTransform>>& a, std::vector<Ref<RectTransform>>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        SwapIvertedInstructions::Swap(a[i].get(), b[i].get());
}

}  // namespace

void SwapIvertedInstructions::Swap(RectTransform* a, RectTransform* b) {
    if (!a || !b || a == b) return;
    Transform& ta = a->object()->transform();
    Transform& tb = b->object()->transform();
    Transform* pa = ta.parent();
    Transform* pb = tb.parent();
    const int ia = ta.GetSiblingIndex(), ib = tb.GetSiblingIndex();
    const Vector2 minA = a->anchorMin(), maxA = a->anchorMax(), pivA = a->pivot(), posA = a->anchoredPosition();
    a->SetAnchors(b->anchorMin(), b->anchorMax());
    a->SetPivot(b->pivot());
    a->SetAnchoredPosition(b->anchoredPosition());
    b->SetAnchors(minA, maxA);
    b->SetPivot(pivA);
    b->SetAnchoredPosition(posA);
    if (pa != pb) {
        ta.SetParent(pb, false);
        tb.SetParent(pa, false);
        ta.SetSiblingIndex(ib);
        tb.SetSiblingIndex(ia);
    }
}

void SwapIvertedInstructions::Start() {
    if (Preferences::GetInt(PrefsKeys::InvertedTilt, 0) == 1) SwapLists(tiltForward, tiltBackward);
    if (Preferences::GetInt(PrefsKeys::InvertedAcceleration, 0) == 1) SwapLists(accelerate, decelerate);
}

}  // namespace skarvel
