#include "engine/render/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <stb_image.h>
#include <stb_image_write.h>

namespace skarvel {

bool Image::SavePng(const std::string& path, std::string* error) const {
    if (empty() || rgba.size() != size_t(width) * size_t(height) * 4) {
        if (error) *error = "no picture to write";
        return false;
    }
    std::filesystem::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::string tmp = path + ".tmp";
    if (!stbi_write_png(tmp.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot write " + tmp;
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        if (error) *error = "cannot move " + tmp + " to " + path + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

bool Image::LoadPng(const std::string& path, Image& out, std::string* error) {
    int w = 0, h = 0, comp = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
    if (!data) {
        if (error) *error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

ImageDifference CompareImages(const Image& a, const Image& b, int tolerance) {
    ImageDifference d;
    d.sameSize = a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size();
    if (!d.sameSize) return d;
    int64_t sum = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        for (size_t k = 0; k < 4; ++k) {
            int diff = std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k]));
            worst = std::max(worst, diff);
            sum += diff;
        }
        d.maxDifference = std::max(d.maxDifference, worst);
        if (worst > tolerance) ++d.differingPixels;
    }
    d.meanDifference = a.rgba.empty() ? 0.0 : double(sum) / double(a.rgba.size());
    return d;
}

}  // namespace skarvel
