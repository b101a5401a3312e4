#pragma once
// ScrollRect: drags content inside a viewport, with inertia and elastic or clamped edges.
#include "engine/core/Ref.h"
#include "engine/ui/UiBehaviour.h"
#include "engine/ui/UiEvent.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

class RectTransform;

enum class ScrollMovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

// Moves its content box inside its viewport by dragging. Released, the content keeps moving
// (inertia, slowing by decelerationRate per second) and, when elastic, springs back inside the
// viewport over about `elasticity` seconds; clamped content never leaves it.
class ScrollRect : public UiBehaviour {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // its own box when not set
    bool horizontal = true;
    bool vertical = true;
    ScrollMovementType movementType = ScrollMovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    UiEvent<Vector2> onValueChanged;  // the normalized position

    template <class V> void Fields(V& v) {
        v("content", content);
        v("viewport", viewport);
        v("horizontal", horizontal);
        v("vertical", vertical);
        v("movementType", movementType);
        v("elasticity", elasticity);
        v("inertia", inertia);
        v("decelerationRate", decelerationRate);
        v("onValueChanged", onValueChanged);
    }

    // Content units per second.
    Vector2 velocity() const { return velocity_; }
    void SetVelocity(const Vector2& v) { velocity_ = v; }
    void StopMovement() { velocity_ = {0, 0}; }
    bool dragging() const { return dragging_; }

    // 0 shows the content's left / bottom edge, 1 its right / top edge.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(const Vector2& p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedAxis(0, v); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedAxis(1, v); }
    // Moves the content the least that brings a box inside it fully into view (on the axes
    // that scroll), e.g. the control keyboard navigation just selected.
    void EnsureVisible(const RectTransform& child);

    void OnInitializePotentialDrag(const PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    RectTransform* View() const;
    // Content and view boxes in screen pixels; content grown to the view's size about its pivot.
    bool Bounds(Rect& view, Rect& content) const;
    // How far the content, moved by `delta` (units), sits outside the view (units).
    Vector2 CalculateOffset(const Vector2& delta) const;
    float UnitsPerPixel() const;
    void SetContentPosition(Vector2 position);
    void SetNormalizedAxis(int axis, float value);

    Vector2 velocity_{0, 0};
    bool dragging_ = false;
    Vector2 pointerStart_{0, 0}, contentStart_{0, 0}, prevPosition_{0, 0};
    bool havePrev_ = false;
};

}  // namespace skarvel
