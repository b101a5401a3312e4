/*
 * Opens an SDL window with an OpenGL 3.3 core context, feeds its events to Input and paces the
 * presented frames. Open builds SDL, window, context and device in that order, undoing the earlier
 * steps when one fails, and then registers PollEvents as Input's event source, so each
 * Input::NewFrame drains SDL's queue. The wanted full-screen state lives in Screen, and PollEvents
 * brings the window into line with it. Present swaps buffers and sleeps where vertical sync does
 * not set the pace. The destructor takes everything down in reverse, starting with the event
 * source.
 */
#include "engine/input/Window.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/QualitySettings.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Screen.h"

namespace skarvel {

namespace {

// Letters, digits and F1 to F12 map by offset because both sides number them consecutively: SDLK_c
// is 2 past SDLK_a, so it gives A + 2, which is C. Reordering those runs in KeyCode would break
// this. Keys without a match give None, which PollEvents drops.
KeyCode FromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::Return;
        // SDLK_AC_BACK is the back button on Android, so back and Escape act alike in the game.
        case SDLK_ESCAPE: case SDLK_AC_BACK: return KeyCode::Escape;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_MENU: case SDLK_APPLICATION: return KeyCode::Menu;
        // A TV remote's centre button arrives as Select on some boxes.
        case SDLK_SELECT: return KeyCode::JoystickButton0;
        default: return KeyCode::None;
    }
}

// Drivers that show a window to someone.
bool IsDisplayDriver(const std::string& name) {
    // Compared with SDL's own driver names; "offscreen" and "dummy" are not listed and so count as
    // having no display.
    return name == "x11" || name == "wayland" || name == "kmsdrm" || name == "cocoa" || name == "windows" ||
           name == "android" || name == "uikit" || name == "RPI" || name == "vivante" || name == "directfb";
}

}  // namespace

// Input's event source keeps a raw pointer to this object, so it has to stay at one address until
// the source is removed.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<GLDevice> device;
    std::vector<SDL_Joystick*> joysticks;
    // SDL reports one axis per event, so the other axis has to be remembered to pass on a full x,
    // y pair.
    std::map<int, Vector2> sticks;  // the first stick of each joystick, by instance id
    // Differs from ordinary vertical sync counts so that the first Present sets the interval.
    int swapInterval = -100;
    bool swapIntervalHonoured = false;  // some drivers (offscreen) cannot sync to a display
    std::chrono::steady_clock::time_point lastPresent = std::chrono::steady_clock::now();
    bool minimized = false;

    void UpdateSize() {
        int w = 0, h = 0;
        // This is the size in pixels, which on a high-density display is larger than the window
        // size in points.
        SDL_GL_GetDrawableSize(window, &w, &h);
        // An empty size is ignored, so Screen keeps its last usable one.
        if (w > 0 && h > 0) Screen::SetSize(w, h);
    }

    Vector2 ToPixels(int x, int y) {
        // Window coordinates run top-down in points; the game's run bottom-up in pixels.
        int ww = 1, wh = 1;
        // With a window of 800x600 points drawn at 1600x1200 pixels both scales are 2, so the
        // point (100, 50) becomes (200, 1100). The max guards against dividing by zero.
        SDL_GetWindowSize(window, &ww, &wh);
        float sx = float(Screen::width()) / float(std::max(1, ww));
        float sy = float(Screen::height()) / float(std::max(1, wh));
        return Vector2(float(x) * sx, float(Screen::height()) - float(y) * sy);
    }

    void PollEvents() {
        // Compares the wanted state with the window's real one on each poll, so a change made
        // through Screen, whether by the game or by the shortcut below, is applied on the next
        // poll.
        bool wantFull = Screen::fullScreen();
        bool isFull = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (wantFull != isFull) SDL_SetWindowFullscreen(window, wantFull ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);

        SDL_Event e;
        // Drains all that is pending, so one frame sees the whole batch.
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: Application::Quit(); break;
                case SDL_APP_WILLENTERBACKGROUND: Application::SetPaused(true); break;
                case SDL_APP_DIDENTERFOREGROUND: Application::SetPaused(false); break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_RESIZED: UpdateSize(); break;
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN:
                            minimized = true;
                            // Keys let go while the window is out of sight may never be reported
                            // here, and would otherwise stay held.
                            Input::ReleaseAll();
                            Application::SetPaused(true);
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_SHOWN:
                            minimized = false;
                            Application::SetPaused(false);
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST: Input::ReleaseAll(); break;
                        default: break;
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    // Input ignores repeated downs by itself, but without this test holding F11
                    // would keep toggling full screen.
                    if (e.key.repeat) break;
                    bool down = e.type == SDL_KEYDOWN;
                    SDL_Keycode k = e.key.keysym.sym;
                    // The press is consumed here and never reaches the game. The matching key-up
                    // still does go to Input, which ignores an up for a key that is not held.
                    if (down && (k == SDLK_F11 || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
                        Screen::SetFullScreen(!Screen::fullScreen());
                        break;
                    }
                    KeyCode code = FromSdl(k);
                    if (code != KeyCode::None) Input::InjectKey(code, down);
                    break;
                }
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches come as fingers
                    int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                            : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
                    // Buttons other than left, right and middle got -1 above and are skipped.
                    if (b >= 0) Input::InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, ToPixels(e.button.x, e.button.y));
                    break;
                }
                case SDL_MOUSEMOTION:
                    if (e.motion.which != SDL_TOUCH_MOUSEID) Input::InjectMouseMove(ToPixels(e.motion.x, e.motion.y));
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    // SDL gives finger positions as fractions from the top left: y = 0.25 on a
                    // screen 1000 pixels high becomes 750 from the bottom.
                    Vector2 p(e.tfinger.x * float(Screen::width()), (1.0f - e.tfinger.y) * float(Screen::height()));
                    TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                       : e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
                    // The mask keeps the low 31 bits, so the id is never negative and cannot be
                    // confused with the mouse's pointer ids -1 to -3.
                    Input::InjectTouch(int(e.tfinger.fingerId & 0x7fffffff), phase, p);
                    break;
                }
                case SDL_JOYDEVICEADDED:
                    // Hat, axis and button events come only from opened joysticks. Here "which" is
                    // a device index; in those later events it is the instance id. The handle is
                    // kept so the destructor can close it.
                    if (SDL_Joystick* j = SDL_JoystickOpen(e.jdevice.which)) joysticks.push_back(j);
                    break;
                case SDL_JOYHATMOTION: {
                    // The d-pad: its own source, apart from the stick.
                    const Uint8 v = e.jhat.value;
                    // Opposite bits cancel out. A diagonal such as right and up gives (1, 1),
                    // which holds both arrow keys.
                    const float x = float((v & SDL_HAT_RIGHT) ? 1 : 0) - float((v & SDL_HAT_LEFT) ? 1 : 0);
                    const float y = float((v & SDL_HAT_UP) ? 1 : 0) - float((v & SDL_HAT_DOWN) ? 1 : 0);
                    // Each joystick has a block of 16 source ids, with its stick first and its
                    // hats after: joystick 2 uses 32 for the stick and 33 for hat 0. This keeps a
                    // centred stick from releasing a direction the d-pad holds in Input's
                    // per-source record.
                    Input::InjectGamepadDirection(int(e.jhat.which) * 16 + 1 + e.jhat.hat, x, y);
                    break;
                }
                case SDL_JOYAXISMOTION:
                    // Only axes 0 and 1, taken as the first stick's x and y, steer; higher axes
                    // are ignored.
                    if (e.jaxis.axis < 2) {
                        Vector2& stick = sticks[int(e.jaxis.which)];
                        const float v = float(e.jaxis.value) / 32767.0f;
                        if (e.jaxis.axis == 0) stick.x = v;
                        else stick.y = -v;  // SDL's y runs down
                        Input::InjectGamepadDirection(int(e.jaxis.which) * 16, stick.x, stick.y);
                    }
                    break;
                case SDL_JOYBUTTONDOWN:
                case SDL_JOYBUTTONUP:
                    // Buttons 0 to 9 map by offset onto JoystickButton0 to 9; a higher number
                    // would run past the last key.
                    if (e.jbutton.button < 10)
                        Input::InjectKey(KeyCode(int(KeyCode::JoystickButton0) + e.jbutton.button),
                                         e.type == SDL_JOYBUTTONDOWN);
                    break;
                default: break;
            }
        }
    }
};

// Looks only at environment variables and opens nothing, so true does not promise that Open will
// succeed. Variables set to an empty string count as unset.
bool Window::DisplayAvailable(std::string* why) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // An explicitly chosen driver, even one without a screen, is taken as the user's decision.
    if (driver && *driver) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((x && *x) || (wl && *wl)) return true;
    if (why) *why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
}

// On failure returns null and, if error is given, fills it with the reason. Each later failing
// step must release what the steps before it created, ending with the SDL subsystems.
std::unique_ptr<Window> Window::Open(const Options& o, std::string* error) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // Used only in error messages; DISPLAY wins over WAYLAND_DISPLAY when both are set.
    const std::string named = x && *x ? std::string(x) : wl && *wl ? std::string(wl) : std::string();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) {
        if (error)
            *error = (asked && *asked ? std::string("cannot start the window system: ")
                                      : "cannot open display '" + named + "': ") +
                     SDL_GetError();
        return nullptr;
    }
    // When the display named cannot be reached SDL falls back to a driver without a screen; an
    // invisible window is only wanted when it was asked for (SDL_VIDEODRIVER=offscreen).
    const char* got = SDL_GetCurrentVideoDriver();
    if (!(asked && *asked) && got && !IsDisplayDriver(got)) {
        if (error)
            *error = "cannot open display '" + named + "' (SDL_VIDEODRIVER=offscreen runs without one)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
        return nullptr;
    }
    // These have to be set before the window is created, since SDL reads them when choosing the
    // window's pixel format and creating the context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    auto impl = std::make_unique<Impl>();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!impl->window) {
        if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
        return nullptr;
    }
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) {
        if (error) *error = std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError();
        SDL_DestroyWindow(impl->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
        return nullptr;
    }
    // The real drawable size can differ from the requested one, so Screen is told before the
    // device is created and the size is logged.
    impl->UpdateSize();
    // Matches Screen to the flags the window was created with; otherwise the first poll could
    // switch the mode straight back.
    Screen::SetFullScreen(o.fullScreen);
    std::string err;
    // Relies on SDL_GL_CreateContext having made the new context current.
    impl->device = GLDevice::CreateForCurrentContext(&err);
    if (!impl->device) {
        if (error) *error = "cannot draw: " + err;
        SDL_GL_DeleteContext(impl->context);
        SDL_DestroyWindow(impl->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
        return nullptr;
    }
    Log::Info("Window ", Screen::width(), "x", Screen::height(), " on ", impl->device->description());
    // Moving the unique_ptr into the Window below does not move the Impl itself, so this pointer
    // remains good until the destructor removes the source.
    Impl* raw = impl.get();
    Input::SetEventSource([raw] { raw->PollEvents(); });
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Window::~Window() {
    // Goes first so that a later Input::NewFrame cannot poll a destroyed window; Input::Reset
    // would not remove the source.
    Input::SetEventSource(nullptr);
    // The device goes while its context still exists, and the context goes before its window.
    impl_->device.reset();
    for (SDL_Joystick* j : impl_->joysticks) SDL_JoystickClose(j);
    SDL_GL_DeleteContext(impl_->context);
    SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

GLDevice& Window::device() { return *impl_->device; }

// Only records the wish; the window itself changes at the next PollEvents.
void Window::SetFullScreen(bool on) { Screen::SetFullScreen(on); }
bool Window::fullScreen() const { return Screen::fullScreen(); }

void Window::Present() {
    Impl& d = *impl_;
    int vsync = QualitySettings::vSyncCount();
    // The interval is passed to the driver only when the setting has changed, not on every frame.
    if (vsync != d.swapInterval) {
        d.swapInterval = vsync;
        const char* driver = SDL_GetCurrentVideoDriver();
        // A driver without a display may accept the interval and still return from swaps at once,
        // so acceptance counts only together with a display driver.
        d.swapIntervalHonoured = SDL_GL_SetSwapInterval(vsync) == 0 && driver && IsDisplayDriver(driver);
    }
    SDL_GL_SwapWindow(d.window);
    // Without vertical sync (or while minimised, or where the driver ignores it, when swaps return
    // at once) pace to the target rate, 60 when none is set.
    int fps = Application::targetFrameRate();
    const bool unsynced = vsync == 0 || d.minimized || !d.swapIntervalHonoured;
    // The fallback of 60 applies when vertical sync was wanted but is not in effect. With vertical
    // sync off and no target rate, frames run unpaced.
    if (unsynced && fps <= 0 && vsync != 0) fps = 60;
    if (unsynced && fps > 0) {
        auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
        auto next = d.lastPresent + frame;
        auto now = std::chrono::steady_clock::now();
        if (next > now) std::this_thread::sleep_for(next - now);
        // Counting from the planned time keeps small oversleeps from adding up. With a 16 ms frame
        // after a swap at 0, being ready at 10 sleeps until 16 and records 16; being ready at 30
        // records 30, so a late frame is not followed by a burst of short ones.
        d.lastPresent = std::max(next, now);
    } else {
        // Kept current so that the first paced frame after a switch is measured from the latest
        // swap.
        d.lastPresent = std::chrono::steady_clock::now();
    }
}

}  // namespace skarvel
