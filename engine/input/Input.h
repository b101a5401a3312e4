#pragma once
// Keyboard, gamepad, mouse and touch state for the current frame. Platform events (or a test) are
// queued with the Inject functions and take effect at the start of the next frame, so "pressed this
// frame" means the same thing to every component in that frame.
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

namespace skarvel {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0, 0};        // pixels from the bottom left
    Vector2 deltaPosition{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

// One pointer event of this frame, from a mouse button or a finger: what UI raycasting consumes.
enum class PointerPhase { Down, Move, Up };
struct PointerEvent {
    int pointerId = 0;            // -1, -2, -3: mouse buttons left, right, middle; >= 0: fingers
    PointerPhase phase = PointerPhase::Down;
    Vector2 position{0, 0};       // pixels from the bottom left
};

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();
    static bool anyKeyDown();

    // 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();

    static int touchCount();
    static Touch GetTouch(int index);
    // Mouse buttons and fingers as one stream, in the order they happened.
    static const std::vector<PointerEvent>& pointerEvents();

    // Queued for the next frame.
    static void InjectKey(KeyCode key, bool down);
    static void InjectMouseButton(int button, bool down, const Vector2& position);
    static void InjectMouseMove(const Vector2& position);
    static void InjectTouch(int fingerId, TouchPhase phase, const Vector2& position);
    // A gamepad's stick or hat (`source` tells them apart) as the arrow keys: x right, y up, each
    // -1 to 1. A direction goes down past 0.5 and up again below 0.3, so a resting stick that
    // trembles does not repeat it.
    static void InjectGamepadDirection(int source, float x, float y);

    // Applies what was queued: the engine calls it at the start of every frame, after asking the
    // event source (the window) to queue what the platform delivered.
    static void NewFrame();
    static void SetEventSource(std::function<void()> pump);
    // Lets go of everything held (focus lost) from the next frame on.
    static void ReleaseAll();
    // Drops all state and queued events.
    static void Reset();
};

}  // namespace skarvel
