#include "Shot.h"

#include <memory>

#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"

namespace skarvel::boardstest::shot {

namespace {
std::unique_ptr<GLDevice> g_device;
}

bool Start(std::string* why) {
    if (!g_device) g_device = GLDevice::CreateHeadless(why);
    return g_device != nullptr;
}

void Stop() { g_device.reset(); }

bool Save(const std::string& path, std::string* why,
          const std::function<void(const uint8_t*, int, int)>& look) {
    Image picture;
    if (!g_device || !g_device->ReadScreen(picture)) {
        if (why) *why = "cannot read the screen back";
        return false;
    }
    if (look) look(picture.rgba.data(), picture.width, picture.height);
    return picture.SavePng(path, why);
}

}  // namespace skarvel::boardstest::shot
