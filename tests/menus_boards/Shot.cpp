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

std::string PngRows(int width, const std::vector<uint32_t>& rowColours) {
    Image picture;
    picture.width = width;
    picture.height = int(rowColours.size());
    for (uint32_t c : rowColours)
        for (int x = 0; x < width; ++x)
            picture.rgba.insert(picture.rgba.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    std::string out;
    picture.Encode(Image::Format::Png, out);
    return out;
}

}  // namespace skarvel::boardstest::shot
