#include "engine/render/Screen.h"

#include <algorithm>

namespace skarvel {

namespace {
int g_width = 1280, g_height = 720;
bool g_fullScreen = false;
float g_dpi = 96.0f;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
void Screen::SetSize(int w, int h) {
    g_width = std::max(1, w);
    g_height = std::max(1, h);
}
bool Screen::fullScreen() { return g_fullScreen; }
void Screen::SetFullScreen(bool on) { g_fullScreen = on; }
float Screen::dpi() { return g_dpi; }
void Screen::SetDpi(float d) {
    if (d > 0) g_dpi = d;
}

}  // namespace skarvel
