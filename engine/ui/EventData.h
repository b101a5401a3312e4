#pragma once
// The data UI events carry: raycast hits, pointer, axis and base event data.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace skarvel {

class Object;
class Graphic;
class EventSystem;

// The front-most graphic under a screen point.
struct RaycastResult {
    Graphic* graphic = nullptr;
    Object* object = nullptr;
    Vector2 screenPosition{0, 0};
    int sortingOrder = 0;
    int depth = 0;  // order in its canvas's hierarchy, later is in front
    bool valid() const { return object != nullptr; }
};

struct BaseEventData {
    EventSystem* eventSystem = nullptr;
    mutable bool used = false;
    // A handler that takes the event marks it, so the sender can tell.
    void Use() const { used = true; }
};

enum class PointerButton { Left, Right, Middle };

// One pointer (a mouse button or a finger) as the event system tracks it across frames.
struct PointerEventData : BaseEventData {
    int pointerId = 0;  // -1, -2, -3 mouse buttons; >= 0 fingers
    PointerButton button = PointerButton::Left;
    Vector2 position{0, 0};
    Vector2 delta{0, 0};
    Vector2 pressPosition{0, 0};
    // Hovered, pressed (the handler that took the press), raw hit at press time, and dragged.
    Ref<Object> pointerEnter, pointerPress, rawPointerPress, pointerDrag;
    RaycastResult pointerCurrentRaycast, pointerPressRaycast;
    bool eligibleForClick = false;
    bool dragging = false;
    int clickCount = 0;
    float clickTime = 0;
};

enum class MoveDirection { Left, Up, Right, Down, None };

struct AxisEventData : BaseEventData {
    MoveDirection moveDir = MoveDirection::None;
    Vector2 moveVector{0, 0};
};

}  // namespace skarvel
