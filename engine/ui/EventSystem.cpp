/*
 * Turns queued pointer events and key state into UI events for the objects concerned. Update()
 * runs only for the current system: it rebuilds layout, replays the pointer events in order,
 * refreshes the resting mouse's hover, repairs the selection and ends with Navigate(). Each
 * pointer event finds its slot, raycasts and updates hover before Press(), Move() or Release()
 * acts on the result. The slots carry press and drag state from frame to frame, while the
 * selection is shared by pointers and keys.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/FirstSelected.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBehaviour.h"
#include "engine/ui/UiEvents.h"

namespace skarvel {

namespace {
// Enabled systems in the order they were enabled; the front one is current. The pointers are raw,
// so OnDisable() must take its own out.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> v;
    return v;
}
Object* Parent(Object* o) { return o->transform().parent() ? o->transform().parent()->object() : nullptr; }
bool Usable(Object* o) { return o && !o->destroyPending() && o->activeInHierarchy(); }
}  // namespace

EventSystem* EventSystem::current() {
    auto& v = Systems();
    return v.empty() ? nullptr : v.front();
}

void EventSystem::ResetRegistry() { Systems().clear(); }

void EventSystem::OnEnable() { Systems().push_back(this); }
void EventSystem::OnDisable() {
    auto& v = Systems();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Let go of whatever is hovered or pressed, so nothing stays highlighted.
    for (auto& p : pointers_) {
        if (p.data.pointerPress) UiEvents::Execute(p.data.pointerPress.get(), UiEventType::PointerUp, p.data);
        if (p.data.dragging && p.data.pointerDrag)
            UiEvents::Execute(p.data.pointerDrag.get(), UiEventType::EndDrag, p.data);
        Hover(p, nullptr);
        // Resetting also clears the live flag, which lets PointerFor() hand the slot out again.
        p = Pointer{};
    }
}

void EventSystem::Start() {
    // Navigate() ignores keys during this frame.
    startFrame_ = Time::frameCount();
    if (!selected_ && Usable(firstSelectedGameObject.get())) SetSelectedGameObject(firstSelectedGameObject.get());
}

Object* EventSystem::currentSelectedGameObject() const { return selected_.get(); }

void EventSystem::SetSelectedGameObject(Object* o) {
    // A Select or Deselect handler that tries to change the selection again is ignored while
    // selecting_ is set, which stops the two events from recursing.
    if (selecting_ || o == selected_.get()) return;
    selecting_ = true;
    BaseEventData d;
    d.eventSystem = this;
    // Deselect goes out before selected_ changes, so the old object's handler still finds itself
    // selected.
    if (Object* old = selected_.get()) UiEvents::Execute(old, UiEventType::Deselect, d);
    selected_ = o;
    if (o) UiEvents::Execute(o, UiEventType::Select, d);
    selecting_ = false;
}

RaycastResult EventSystem::Raycast(const Vector2& point) const {
    RaycastResult best;
    bool have = false;
    for (GraphicRaycaster* r : GraphicRaycaster::all()) {
        // Only a strictly higher sorting order can replace a hit, so on a tie the raycaster that
        // comes first in the list wins. One that cannot win is not raycast at all.
        if (have && r->sortingOrder() <= best.sortingOrder) continue;
        RaycastResult hit = r->Raycast(point);
        if (hit.valid()) best = hit, have = true;
    }
    return best;
}

bool EventSystem::IsPointerOverGameObject(int id) const {
    for (auto& p : pointers_)
        if (p.live && p.data.pointerId == id) return p.data.pointerEnter.get() != nullptr;
    return false;
}

// Finds the live slot for this id, else reuses a free one, else adds one. Adding can move the
// vector's contents, so a returned reference must not be kept across a call with another id.
EventSystem::Pointer& EventSystem::PointerFor(int id) {
    for (auto& p : pointers_)
        if (p.live && p.data.pointerId == id) return p;
    for (auto& p : pointers_)
        if (!p.live) {
            p.live = true;
            p.data = PointerEventData{};
            p.data.pointerId = id;
            return p;
        }
    pointers_.emplace_back();
    pointers_.back().live = true;
    pointers_.back().data.pointerId = id;
    return pointers_.back();
}

void EventSystem::Hover(Pointer& p, Object* target) {
    // A null target still goes on while a chain is recorded: pointerEnter may already read null
    // although the ancestors in that chain are still owed their exit events.
    if (target == p.data.pointerEnter.get() && (target || p.hovered.empty())) return;
    auto inChain = [](Object* o, Object* leaf) {
        for (Object* t = leaf; t; t = Parent(t))
            if (t == o) return true;
        return false;
    };
    // Leave what is no longer above the new target, deepest first; then enter new ones.
    for (auto& r : p.hovered)
        if (Object* o = r.get(); o && !inChain(o, target)) UiEvents::Execute(o, UiEventType::PointerExit, p.data);
    Object* old = p.hovered.empty() ? nullptr : p.hovered.front().get();
    p.data.pointerEnter = target;
    // Ancestors shared by both targets get no event. Going from button A to button B in one panel
    // sends exit to A and enter to B, and nothing to the panel.
    for (Object* t = target; t; t = Parent(t))
        if (!old || !inChain(t, old)) UiEvents::Execute(t, UiEventType::PointerEnter, p.data);
    p.hovered.clear();
    // Stored from the target upwards, which is what makes the exit loop run deepest first.
    for (Object* t = target; t; t = Parent(t)) p.hovered.emplace_back(t);
}

void EventSystem::Press(Pointer& p) {
    PointerEventData& d = p.data;
    d.eventSystem = this;
    d.used = false;
    d.delta = {0, 0};
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    d.eligibleForClick = true;
    d.dragging = false;
    Object* hit = d.pointerCurrentRaycast.object;

    // Pressing something that is not the selection (or nothing) drops the selection.
    Object* selectHandler = UiEvents::GetEventHandler(hit, UiEventType::Select);
    if (selectHandler != selected_.get()) SetSelectedGameObject(nullptr);

    Object* pressed = UiEvents::ExecuteHierarchy(hit, UiEventType::PointerDown, d);
    // An object that handles clicks but not PointerDown still has to count as pressed, or
    // Release() would have nothing to click.
    if (!pressed) pressed = UiEvents::GetEventHandler(hit, UiEventType::PointerClick);
    float now = Time::unscaledTime();
    if (pressed && pressed == d.pointerPress.get() && now - d.clickTime < 0.3f) ++d.clickCount;
    else d.clickCount = 1;
    d.clickTime = now;
    d.pointerPress = pressed;
    d.rawPointerPress = hit;
    // Only the candidate for dragging is noted here; BeginDrag waits until Move() sees enough
    // travel.
    d.pointerDrag = UiEvents::GetEventHandler(hit, UiEventType::Drag);
    if (Object* drag = d.pointerDrag.get()) UiEvents::Execute(drag, UiEventType::InitializePotentialDrag, d);
}

void EventSystem::Move(Pointer& p) {
    PointerEventData& d = p.data;
    Object* drag = d.pointerDrag.get();
    if (!drag) return;
    if (!d.dragging) {
        Vector2 moved = d.position - d.pressPosition;
        // Compares squares to avoid a root. With the threshold at 10, a move of (6, 8) gives 100
        // against 100 and starts the drag, while (6, 7) gives 85 and does not.
        if (moved.x * moved.x + moved.y * moved.y < pixelDragThreshold * pixelDragThreshold) return;
        UiEvents::Execute(drag, UiEventType::BeginDrag, d);
        d.dragging = true;
    }
    // A drag taken by something other than the pressed object ends the press: no click.
    if (Object* pressed = d.pointerPress.get(); pressed && pressed != drag) {
        UiEvents::Execute(pressed, UiEventType::PointerUp, d);
        d.eligibleForClick = false;
        d.pointerPress = nullptr;
        d.rawPointerPress = nullptr;
    }
    // The move that crosses the threshold sends BeginDrag and then Drag in the same call.
    UiEvents::Execute(drag, UiEventType::Drag, d);
}

void EventSystem::Release(Pointer& p) {
    PointerEventData& d = p.data;
    Object* hit = d.pointerCurrentRaycast.object;
    if (Object* pressed = d.pointerPress.get()) {
        UiEvents::Execute(pressed, UiEventType::PointerUp, d);
        // The click needs the release point to lead to the same click handler as the press, so
        // letting go elsewhere cancels it. Releasing on another child of the pressed button still
        // clicks.
        if (d.eligibleForClick && UiEvents::GetEventHandler(hit, UiEventType::PointerClick) == pressed)
            UiEvents::Execute(pressed, UiEventType::PointerClick, d);
    }
    if (d.dragging)
        if (Object* drag = d.pointerDrag.get()) UiEvents::Execute(drag, UiEventType::EndDrag, d);
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    d.pointerDrag = nullptr;
    d.dragging = false;
}

void EventSystem::Update() {
    // Cleared before the check for the current system, so a system that is not current never
    // reports an old Escape as taken.
    cancelTaken_ = false;
    if (current() != this) return;
    // Layout comes before the raycasts so that they meet up-to-date boxes.
    LayoutRebuilder::Run();

    for (const PointerEvent& e : Input::pointerEvents()) {
        if (e.pointerId < 0) mouseSeen_ = true;
        Pointer& p = PointerFor(e.pointerId);
        PointerEventData& d = p.data;
        d.eventSystem = this;
        d.button = e.pointerId == -2 ? PointerButton::Right : e.pointerId == -3 ? PointerButton::Middle
                                                                                 : PointerButton::Left;
        // A press has no earlier position to measure from: a new finger's slot starts at (0, 0),
        // and subtracting that would report a large jump.
        d.delta = e.phase == PointerPhase::Down ? Vector2(0, 0) : e.position - d.position;
        d.position = e.position;
        d.pointerCurrentRaycast = Raycast(e.position);
        // Only the left button and fingers hover.
        bool hovers = e.pointerId >= -1;
        // Hover is updated before the phase is handled, so enter and exit events precede the
        // press, drag or release they belong to.
        if (hovers) Hover(p, d.pointerCurrentRaycast.object);
        switch (e.phase) {
            case PointerPhase::Down:
                keyNavigation_ = false;
                Press(p);
                break;
            case PointerPhase::Move: Move(p); break;
            case PointerPhase::Up:
                Release(p);
                // A lifted finger hovers nothing.
                if (e.pointerId >= 0) {
                    Hover(p, nullptr);
                    // Frees the slot for the next finger. Mouse button slots stay live after a
                    // release.
                    p.live = false;
                }
                break;
        }
    }

    // The mouse hovers without a button held, once it has shown itself.
    Vector2 mouse = Input::mousePosition();
    // Until the mouse moves or sends an event, no hover is made up at its initial position, which
    // matters where only touch is used.
    if (mouse != lastMouse_) mouseSeen_ = true;
    lastMouse_ = mouse;
    if (mouseSeen_) {
        Pointer& p = PointerFor(-1);
        // Raycasting a resting mouse again each frame catches objects that appear or move beneath
        // it. During a press or drag, hover changes only through the events above.
        if (!p.data.pointerPress && !p.data.dragging) {
            p.data.eventSystem = this;
            p.data.position = mouse;
            p.data.pointerCurrentRaycast = Raycast(mouse);
            Hover(p, p.data.pointerCurrentRaycast.object);
        }
    }

    // The reference is dropped directly, without a Deselect event to the unusable object.
    if (selected_.get() && !Usable(selected_.get())) selected_ = nullptr;
    // A panel that just opened takes the keys' selection; one that closed hands it back.
    FirstSelected* opened = FirstSelected::TakeNewest();
    // The newest panel was taken from its slot even if keys are not in use, so one opened during
    // pointer use cannot claim the selection later.
    if (keyNavigation_) {
        if (Selectable* s = opened ? opened->Target() : nullptr) SetSelectedGameObject(s->object());
        else if (!selected_.get()) SetSelectedGameObject(StartingSelection());
    }
    Navigate();
}

Object* EventSystem::StartingSelection() const {
    const auto& markers = FirstSelected::all();
    // Goes from the latest marker back to the earliest, skipping those without a usable target.
    // Testing before the decrement keeps the unsigned index from wrapping.
    for (size_t i = markers.size(); i-- > 0;)
        if (Selectable* s = markers[i]->Target()) return s->object();
    return Usable(firstSelectedGameObject.get()) ? firstSelectedGameObject.get() : nullptr;
}

void EventSystem::Navigate() {
    if (!sendNavigationEvents) return;
    // A key pressed in the frame this screen came up was meant for the screen before it.
    if (Time::frameCount() == startFrame_) return;
    BaseEventData base;
    base.eventSystem = this;

    static const KeyCode keys[4] = {KeyCode::LeftArrow, KeyCode::UpArrow, KeyCode::RightArrow, KeyCode::DownArrow};
    int dir = -1;
    // When several arrows go down in one frame, the last in the table wins: Left with Down gives
    // Down.
    for (int i = 0; i < 4; ++i)
        if (Input::GetKeyDown(keys[i])) dir = i;
    double now = Time::unscaledTimeAsDouble();
    if (dir >= 0) {
        heldDir_ = dir;
        nextRepeat_ = now + repeatDelay;
    } else if (heldDir_ >= 0 && Input::GetKey(keys[heldDir_])) {
        // With the default timing, a key pressed at 1.0 s first repeats in the first frame at or
        // after 1.5 s, then 0.1 s after that frame at the earliest. The tiny allowance keeps
        // rounding from delaying a repeat by a frame.
        if (now + 1e-9 >= nextRepeat_) {
            dir = heldDir_;
            nextRepeat_ = now + repeatRate;
        }
    } else {
        heldDir_ = -1;
    }
    const bool submit = Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::JoystickButton0);
    // Set after Update() has placed the selection, so a submit with nothing selected only switches
    // to key steering; the next Update() then picks the starting object.
    if (dir >= 0 || submit) keyNavigation_ = true;
    if (dir >= 0) {
        Object* sel = selected_.get();
        if (!sel) {
            // Nothing selected yet: the first arrow press lands where the keys start.
            SetSelectedGameObject(StartingSelection());
        } else {
            AxisEventData a;
            a.eventSystem = this;
            // The cast relies on the key table, the vector table and MoveDirection sharing the
            // order left, up, right, down.
            a.moveDir = MoveDirection(dir);
            static const Vector2 vecs[4] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
            a.moveVector = vecs[dir];
            UiEvents::Execute(sel, UiEventType::Move, a);
        }
    }

    // Read afresh because the arrow handling above may have changed the selection; submit goes to
    // the new one.
    if (Object* sel = selected_.get())
        if (submit) UiEvents::Execute(sel, UiEventType::Submit, base);

    if (Input::GetKeyDown(KeyCode::Escape)) {
        // Up from the selection until a handler takes it.
        for (Object* o = selected_.get(); o && !base.used; o = Parent(o)) UiEvents::Execute(o, UiEventType::Cancel, base);
        cancelTaken_ = base.used;
    }
}


}  // namespace skarvel
