/*
 * Turns queued key, mouse, touch and gamepad events into the input state that game code queries
 * during a frame. The Inject functions only append to a queue; NewFrame runs the event source,
 * clears the last frame's presses and releases, then replays the queue in order. State therefore
 * holds still between two NewFrame calls, apart from Reset. Everything lives in one shared State
 * without locks, so injecting, querying and NewFrame belong on one thread.
 */
#include "engine/input/Input.h"
#include "engine/input/Registration.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>

#include "engine/core/Engine.h"

namespace skarvel {

namespace {

constexpr size_t kKeys = size_t(KeyCode::Count);

// One waiting event. The kind decides which fields count: code is a key, mouse button or finger
// id, down serves keys and buttons, and phase is read only for touches.
struct Queued {
    enum Kind { Key, MouseButton, MouseMove, TouchEvent, Release } kind;
    int code = 0;
    bool down = false;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position{0, 0};
};

struct State {
    // held lasts across frames, while pressed and released cover one. A key tapped within a single
    // frame ends up in both pressed and released but not in held.
    std::bitset<kKeys> held, pressed, released;
    std::array<bool, 3> mouseHeld{}, mousePressed{}, mouseReleased{};
    Vector2 mouse{0, 0};
    std::vector<Touch> touches;
    std::vector<PointerEvent> pointer;
    std::vector<Queued> queue;
    std::function<void()> source;
    // Per gamepad source: which of left, up, right, down it holds.
    std::map<int, std::array<bool, 4>> directions;
};

State& S() {
    static State s;
    return s;
}

// Guards the bitset indexing, which does no range check of its own; None and Count are both
// refused.
bool Valid(KeyCode k) { return k > KeyCode::None && k < KeyCode::Count; }

class InputSystem : public EngineSystem {
public:
    void PollEvents() override { Input::NewFrame(); }
    void OnReset() override { Input::Reset(); }
};

}  // namespace

void AddInputSystem() {
    // Static because the engine is handed its address and goes on using it after this function
    // returns.
    static InputSystem system;
    Engine::AddSystem(&system);
}

bool Input::GetKey(KeyCode k) { return Valid(k) && S().held[size_t(k)]; }
bool Input::GetKeyDown(KeyCode k) { return Valid(k) && S().pressed[size_t(k)]; }
bool Input::GetKeyUp(KeyCode k) { return Valid(k) && S().released[size_t(k)]; }
bool Input::anyKey() {
    auto& s = S();
    return s.held.any() || std::any_of(s.mouseHeld.begin(), s.mouseHeld.end(), [](bool b) { return b; });
}
bool Input::anyKeyDown() {
    auto& s = S();
    return s.pressed.any() || std::any_of(s.mousePressed.begin(), s.mousePressed.end(), [](bool b) { return b; });
}

bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().mouseHeld[size_t(b)]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < 3 && S().mousePressed[size_t(b)]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < 3 && S().mouseReleased[size_t(b)]; }
Vector2 Input::mousePosition() { return S().mouse; }

int Input::touchCount() { return int(S().touches.size()); }
Touch Input::GetTouch(int i) {
    auto& t = S().touches;
    // A bad index yields a default Touch, which looks like finger 0 in phase Began, so compare
    // with touchCount first.
    return i >= 0 && size_t(i) < t.size() ? t[size_t(i)] : Touch{};
}
// The referenced list is cleared and refilled by the next NewFrame; copy events that must last
// longer.
const std::vector<PointerEvent>& Input::pointerEvents() { return S().pointer; }

void Input::InjectKey(KeyCode k, bool down) {
    if (Valid(k)) S().queue.push_back({Queued::Key, int(k), down, TouchPhase::Began, {}});
}
void Input::InjectMouseButton(int b, bool down, const Vector2& p) {
    if (b >= 0 && b < 3) S().queue.push_back({Queued::MouseButton, b, down, TouchPhase::Began, p});
}
void Input::InjectMouseMove(const Vector2& p) { S().queue.push_back({Queued::MouseMove, 0, false, TouchPhase::Moved, p}); }
void Input::InjectTouch(int id, TouchPhase phase, const Vector2& p) {
    S().queue.push_back({Queued::TouchEvent, id, false, phase, p});
}
void Input::InjectGamepadDirection(int source, float x, float y) {
    static const KeyCode keys[4] = {KeyCode::LeftArrow, KeyCode::UpArrow, KeyCode::RightArrow, KeyCode::DownArrow};
    // Each entry is positive towards its own key: x = -0.7 gives 0.7 for left and -0.7 for right.
    const float along[4] = {-x, y, x, -y};
    std::array<bool, 4>& held = S().directions[source];
    for (int i = 0; i < 4; ++i) {
        // The threshold depends on the current state. A stick going 0.6, 0.4, 0.2 to the right
        // presses at 0.6, stays down at 0.4 and releases at 0.2.
        const bool on = held[size_t(i)] ? along[i] >= 0.3f : along[i] > 0.5f;
        if (on != held[size_t(i)]) {
            held[size_t(i)] = on;
            InjectKey(keys[i], on);
        }
    }
}
// Goes through the queue so that the releases show up as a normal frame's GetKeyUp and pointer Up
// events, after whatever was queued earlier.
void Input::ReleaseAll() { S().queue.push_back({Queued::Release, 0, false, TouchPhase::Began, {}}); }

void Input::SetEventSource(std::function<void()> pump) { S().source = std::move(pump); }

void Input::NewFrame() {
    auto& s = S();
    // Must run before the queue is taken below, or the platform's events would arrive one frame
    // late.
    if (s.source) s.source();
    s.pressed.reset();
    s.released.reset();
    s.mousePressed.fill(false);
    s.mouseReleased.fill(false);
    s.pointer.clear();
    // Fingers that ended last frame are gone; the rest stand still until they move.
    s.touches.erase(std::remove_if(s.touches.begin(), s.touches.end(),
                                   [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                    s.touches.end());
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }
    std::vector<Queued> q;
    // Leaves the shared queue empty for the next frame while this batch is replayed.
    q.swap(s.queue);
    for (const Queued& e : q) {
        switch (e.kind) {
            case Queued::Key: {
                size_t k = size_t(e.code);
                // A repeated down for a held key, or an up for one not held, changes nothing.
                if (e.down && !s.held[k]) {
                    s.held[k] = true;
                    s.pressed[k] = true;
                } else if (!e.down && s.held[k]) {
                    s.held[k] = false;
                    s.released[k] = true;
                }
                break;
            }
            case Queued::MouseButton: {
                size_t b = size_t(e.code);
                // The position is taken even when the button's state turns out to be unchanged.
                s.mouse = e.position;
                if (e.down == s.mouseHeld[b]) break;
                s.mouseHeld[b] = e.down;
                (e.down ? s.mousePressed : s.mouseReleased)[b] = true;
                // Maps buttons 0, 1, 2 to pointer ids -1, -2, -3, clear of finger ids from 0 up.
                s.pointer.push_back({-1 - e.code, e.down ? PointerPhase::Down : PointerPhase::Up, e.position});
                break;
            }
            case Queued::MouseMove:
                s.mouse = e.position;
                // A move becomes a pointer event once per held button; with none held, only the
                // mouse position changes.
                for (int b = 0; b < 3; ++b)
                    if (s.mouseHeld[size_t(b)]) s.pointer.push_back({-1 - b, PointerPhase::Move, e.position});
                break;
            case Queued::TouchEvent: {
                auto it = std::find_if(s.touches.begin(), s.touches.end(), [&](const Touch& t) { return t.fingerId == e.code; });
                if (e.phase == TouchPhase::Began) {
                    if (it == s.touches.end()) {
                        s.touches.push_back({e.code, e.position, {0, 0}, TouchPhase::Began});
                        s.pointer.push_back({e.code, PointerPhase::Down, e.position});
                    }
                    break;
                }
                // Moves and ends of a finger that is not tracked are dropped, for example after a
                // cancel, until it begins again.
                if (it == s.touches.end()) break;
                // Adds up over the frame: moves from 10 to 14 to 17 leave a delta of 7.
                it->deltaPosition += e.position - it->position;
                it->position = e.position;
                if (e.phase == TouchPhase::Moved || e.phase == TouchPhase::Stationary) {
                    // Began survives moves in the same frame, so components still see the touch
                    // start.
                    if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
                    s.pointer.push_back({e.code, PointerPhase::Move, e.position});
                } else {
                    // The finished touch stays listed for the rest of this frame; the next
                    // NewFrame removes it.
                    it->phase = e.phase;
                    s.pointer.push_back({e.code, PointerPhase::Up, e.position});
                }
                break;
            }
            case Queued::Release:
                for (size_t k = 0; k < kKeys; ++k)
                    if (s.held[k]) s.released[k] = true;
                // Cleared only after the loop above has recorded every held key as released.
                s.held.reset();
                for (size_t b = 0; b < 3; ++b) {
                    if (s.mouseHeld[b]) {
                        s.mouseReleased[b] = true;
                        s.pointer.push_back({-1 - int(b), PointerPhase::Up, s.mouse});
                    }
                    s.mouseHeld[b] = false;
                }
                for (auto& t : s.touches) {
                    t.phase = TouchPhase::Canceled;
                    s.pointer.push_back({t.fingerId, PointerPhase::Up, t.position});
                }
                break;
        }
    }
}

void Input::Reset() {
    // The event source outlives a reset, since the window registers it just once, on opening.
    auto source = std::move(S().source);
    S() = State{};
    S().source = std::move(source);
}

namespace {
// Indexed by KeyCode value, so the order must match the enum exactly.
const char* const kNames[] = {
    "None", "Backspace", "Tab", "Return", "Escape", "Space", "Delete",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z",
    "UpArrow", "DownArrow", "RightArrow", "LeftArrow",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Menu",
    "JoystickButton0", "JoystickButton1", "JoystickButton2", "JoystickButton3", "JoystickButton4",
    "JoystickButton5", "JoystickButton6", "JoystickButton7", "JoystickButton8", "JoystickButton9",
};
// Catches a missing or extra name, but not two that are swapped.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == size_t(KeyCode::Count), "every key has a name");
}  // namespace

std::string KeyName(KeyCode k) {
    // A negative value turns into a huge size_t and so fails the range test too.
    size_t i = size_t(k);
    return i < size_t(KeyCode::Count) ? kNames[i] : "None";
}

KeyCode KeyFromName(const std::string& name) {
    // Starts past None because an unmatched name returns None anyway. Matching is exact, including
    // case.
    for (size_t i = 1; i < size_t(KeyCode::Count); ++i)
        if (name == kNames[i]) return KeyCode(i);
    return KeyCode::None;
}

}  // namespace skarvel
