/*
 * Holds one headless GL device for the whole process: Start creates it on first use, Save reads
 * the last drawn screen from it, and Stop destroys it.
 */
#include "GlShot.h"

#include <memory>

#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"

namespace skarvel::worldstest::glshot {

namespace {
std::unique_ptr<GLDevice> g_device;
}

bool Start(std::string* why) {
    // A repeated call keeps the existing device and leaves why untouched.
    if (!g_device) g_device = GLDevice::CreateHeadless(why);
    return g_device != nullptr;
}

void Stop() { g_device.reset(); }

bool Save(const std::string& path, std::string* why) {
    Image picture;
    if (!g_device || !g_device->ReadScreen(picture)) {
        if (why) *why = "cannot read the screen back";
        return false;
    }
    return picture.SavePng(path, why);
}

}  // namespace skarvel::worldstest::glshot
