#pragma once
// Size of the drawing surface in pixels: the window's, or the offscreen picture's in headless runs
// (1280x720 until someone sets it).
namespace skarvel {

class Screen {
public:
    static int width();
    static int height();
    static float aspect() { return float(width()) / float(height() > 0 ? height() : 1); }
    static void SetSize(int width, int height);
    static bool fullScreen();
    // Asks the window to switch; the window system applies it on the next event poll.
    static void SetFullScreen(bool on);
    static float dpi();
    static void SetDpi(float dpi);
};

}  // namespace skarvel
