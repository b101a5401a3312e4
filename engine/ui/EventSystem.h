#pragma once
// EventSystem: turns each frame's pointer and key input into UI events and keeps the selection.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/EventData.h"

namespace skarvel {

class Object;

// Turns this frame's pointer and key input into UI events (in its Update): raycasts every
// pointer through the canvases' raycasters (higher sort order first), tracks hover, press,
// click and drag per pointer, keeps the selected object and moves it with arrow keys,
// submits with Return or gamepad button 0 and cancels with Escape.
// One is current at a time: the first enabled one.
class EventSystem final : public Component {
public:
    Ref<Object> firstSelectedGameObject;
    bool sendNavigationEvents = true;
    // Pixels a press must travel before it becomes a drag.
    float pixelDragThreshold = 10.0f;
    // Held arrow keys repeat after this delay, at this interval (real seconds).
    float repeatDelay = 0.5f;
    float repeatRate = 0.1f;

    template <class V> void Fields(V& v) {
        v("firstSelectedGameObject", firstSelectedGameObject);
        v("sendNavigationEvents", sendNavigationEvents);
        v("pixelDragThreshold", pixelDragThreshold);
        v("repeatDelay", repeatDelay);
        v("repeatRate", repeatRate);
    }

    static EventSystem* current();
    // Engine reset: objects went away without their hooks.
    static void ResetRegistry();

    Object* currentSelectedGameObject() const;
    void SetSelectedGameObject(Object* o);

    // The front-most raycast target under a screen point over every canvas.
    RaycastResult Raycast(const Vector2& screenPoint) const;
    // Whether the pointer (-1 the mouse) is over a UI object that took the raycast.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    // Whether a handler took this frame's Escape.
    bool cancelTakenThisFrame() const { return cancelTaken_; }
    // The player steers with keys or a gamepad (since the last arrow, Return or button 0, until
    // the next press of a pointer): the selection is drawn and panels give it a starting point.
    bool keyNavigation() const { return keyNavigation_; }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    struct Pointer {
        PointerEventData data;
        std::vector<Ref<Object>> hovered;  // enter target and its ancestors
        bool live = false;
    };
    Pointer& PointerFor(int id);
    void Hover(Pointer& p, Object* target);
    void Press(Pointer& p);
    void Move(Pointer& p);
    void Release(Pointer& p);
    void Navigate();
    // Where the keys start without a selection: the latest panel's marker, else the first
    // selected object.
    Object* StartingSelection() const;

    Ref<Object> selected_;
    bool selecting_ = false;
    bool cancelTaken_ = false;
    bool keyNavigation_ = false;
    int startFrame_ = -1;
    bool mouseSeen_ = false;
    Vector2 lastMouse_{0, 0};
    std::vector<Pointer> pointers_;
    int heldDir_ = -1;
    double nextRepeat_ = 0;
};

}  // namespace skarvel
