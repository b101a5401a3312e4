#pragma once
// RectTransform: a UI object's box, placed by anchors, pivot and offsets in its parent's box.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

class Canvas;
class CanvasGroup;
class Graphic;
class GraphicRaycaster;
class LayoutElement;
class LayoutGroup;
class RectMask;
class Object;

// The box of a UI object, placed inside its parent's box by anchors (fractions of the parent),
// a pivot (a fraction of its own box) and offsets in canvas units. It sits beside the object's
// Transform: the Transform's local scale (x, y) scales the box about its pivot; the Transform's
// position is not used by the UI.
//
// Rects are computed on demand and cached until this box, an ancestor box, a scale or the
// canvas (screen size, scale factor) changes.
class RectTransform final : public Component {
public:
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    // Position of the pivot relative to the anchors' reference point (anchors lerped by the pivot).
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    // Size minus the anchors' span.
    Vector2 sizeDelta() const { return sizeDelta_; }
    // Lower-left and upper-right corners relative to the lower-left and upper-right anchors.
    Vector2 offsetMin() const { return anchoredPosition_ - sizeDelta_ * pivot_; }
    Vector2 offsetMax() const { return anchoredPosition_ + sizeDelta_ * (Vector2(1, 1) - pivot_); }

    void SetAnchorMin(const Vector2& v);
    void SetAnchorMax(const Vector2& v);
    void SetAnchors(const Vector2& min, const Vector2& max);
    void SetPivot(const Vector2& v);
    void SetAnchoredPosition(const Vector2& v);
    void SetSizeDelta(const Vector2& v);
    void SetOffsetMin(const Vector2& v);
    void SetOffsetMax(const Vector2& v);
    // Makes the box `size` units long on axis 0 (x) or 1 (y), keeping anchors and pivot.
    void SetSizeWithCurrentAnchors(int axis, float size);
    // Fills the parent: anchors 0..1, no offsets.
    void Stretch();

    // The box in its own units, relative to its pivot (x, y is minus pivot × size).
    Rect rect() const;
    // The box on the screen, in pixels from the bottom left.
    Rect worldRect() const;
    // Screen pixels per unit of this box (canvas scale factor times Transform scales).
    float pixelsPerUnit() const;
    // Screen point (pixels) to this box's units, relative to its pivot.
    Vector2 ScreenToLocal(const Vector2& screen) const;

    // The nearest ancestor box, or null.
    RectTransform* parentRect() const;
    // The top-most canvas above (or on) this object, or null.
    Canvas* rootCanvas() const;

    // The object's box, or null (cheaper than GetComponent).
    static RectTransform* Of(const Object* o);

    // UI components beside it while they are enabled; they keep these up to date, so the
    // per-frame paths (raycasts, layout, group states) need no component searches.
    Graphic* graphic() const { return graphic_; }
    CanvasGroup* canvasGroup() const { return group_; }
    LayoutElement* layoutElement() const { return element_; }
    LayoutGroup* layoutGroup() const { return layoutGroup_; }
    GraphicRaycaster* raycaster() const { return raycaster_; }
    RectMask* rectMask() const { return mask_; }
    template <class T> static void Track(T* c, T* RectTransform::*slot, bool on);

    // Increases whenever this box's own values change.
    uint64_t version() const { return version_; }

    template <class V> void Fields(V& v) {
        v("anchorMin", anchorMin_);
        v("anchorMax", anchorMax_);
        v("pivot", pivot_);
        v("anchoredPosition", anchoredPosition_);
        v("sizeDelta", sizeDelta_);
    }

private:
    friend class Graphic;
    friend class CanvasGroup;
    friend class LayoutElement;
    friend class LayoutGroup;
    friend class GraphicRaycaster;
    friend class RectMask;
    void Changed();
    void Validate() const;

    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0, 0}, sizeDelta_{100, 100};
    uint64_t version_ = 1;

    // Cache and what it was computed from; stamps are unique across all boxes.
    mutable Rect rect_, world_;
    mutable float scale_ = 1;
    mutable uint64_t stamp_ = 0;
    mutable uint64_t keyVersion_ = 0, keyTransformVersion_ = ~uint64_t(0), keyParentStamp_ = 0;
    mutable const RectTransform* keyParent_ = nullptr;
    mutable float keyRoot_[5] = {};
    mutable Ref<RectTransform> parentCache_;
    mutable const void* parentCacheTransform_ = nullptr;
    mutable bool parentCacheValid_ = false;
    Graphic* graphic_ = nullptr;
    CanvasGroup* group_ = nullptr;
    LayoutElement* element_ = nullptr;
    LayoutGroup* layoutGroup_ = nullptr;
    GraphicRaycaster* raycaster_ = nullptr;
    RectMask* mask_ = nullptr;
};

// Sets (or clears) a slot of the box beside `c`, adding the box when missing.
template <class T> void RectTransform::Track(T* c, T* RectTransform::*slot, bool on) {
    RectTransform* rt = Of(c->object());
    if (!rt && on) rt = c->object()->template AddComponent<RectTransform>();
    if (!rt) return;
    if (on) rt->*slot = c;
    else if (rt->*slot == c) rt->*slot = nullptr;
}

}  // namespace skarvel
