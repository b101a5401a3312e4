#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context and a GLDevice drawing into it. While it
// is open, every frame's platform turn pumps its events into Input (keys, mouse, touch, gamepad
// buttons), Screen (size) and Application (quit, pause when minimised or sent to the background).
// F11 and Alt+Return toggle full screen.
#include <memory>
#include <string>

namespace skarvel {

class GLDevice;

class Window {
public:
    struct Options {
        std::string title = "Skarvel";
        int width = 1280;
        int height = 720;
        bool fullScreen = false;
    };

    // Whether a window can be opened here: a display (X11, Wayland) or SDL_VIDEODRIVER naming
    // another video driver. `why` says what is missing.
    static bool DisplayAvailable(std::string* why);
    static std::unique_ptr<Window> Open(const Options& options, std::string* error);
    ~Window();

    GLDevice& device();
    // Shows the frame, honouring the vertical sync count and, without it, the target frame rate.
    void Present();
    void SetFullScreen(bool on);
    bool fullScreen() const;

    struct Impl;

private:
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace skarvel
