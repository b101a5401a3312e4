/*
 * Keeps one headless GL device for the process, which Start creates, Read copies the screen from
 * and Stop destroys.
 */
#include "GlScreen.h"

#include <algorithm>
#include <memory>

#include "engine/render/GLDevice.h"

namespace skarvel::gl_screen {

namespace {
std::unique_ptr<GLDevice> g_device;
}

bool Start(std::string* why) {
    // A repeated Start keeps the existing device.
    if (!g_device) g_device = GLDevice::CreateHeadless(why);
    return g_device != nullptr;
}

void Stop() { g_device.reset(); }

bool Read(Shot& out) {
    Image img;
    if (!g_device || !g_device->ReadScreen(img)) return false;
    out.width = img.width, out.height = img.height;
    out.rgba.resize(img.rgba.size());
    size_t row = size_t(img.width) * 4;
    // Flips the rows: at height 3, output row 0 comes from source row 2.
    for (int y = 0; y < img.height; ++y)
        std::copy_n(&img.rgba[size_t(img.height - 1 - y) * row], row, &out.rgba[size_t(y) * row]);
    return true;
}

}  // namespace skarvel::gl_screen
