// stb_image compiled privately here; its inlined reader trips g++'s flow analysis.
#include "engine/net/HttpRequest.h"

#include <cstdint>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // private copy: other libraries may carry their own
#define STBI_NO_STDIO
#include <stb_image.h>

namespace skarvel {

std::shared_ptr<Image> DecodeImage(const uint8_t* bytes, size_t size) {
    if (!bytes || size == 0 || size > size_t(INT32_MAX)) return nullptr;
    int w = 0, h = 0, channels = 0;
    // A small file may claim a huge picture: look at the size before decoding anything.
    if (!stbi_info_from_memory(bytes, int(size), &w, &h, &channels)) return nullptr;
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kMaxImagePixels) return nullptr;
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    auto img = std::make_shared<Image>();
    img->width = w;
    img->height = h;
    img->rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return img;
}

}  // namespace skarvel

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
