#include "engine/render/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>

#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/platform/Files.h"

namespace skarvel {

namespace {
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), size_t(size));
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

bool Image::Encode(Format format, std::string& out, std::string* error) const {
    out.clear();
    if (empty() || rgba.size() != size_t(width) * size_t(height) * 4) {
        if (error) *error = "no picture to write";
        return false;
    }
    int ok = format == Format::Jpeg ? stbi_write_jpg_to_func(Append, &out, width, height, 4, rgba.data(), 92)
                                    : stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4);
    if (!ok || out.empty()) {
        if (error) *error = "cannot encode the picture";
        return false;
    }
    return true;
}

std::optional<Image::Format> Image::FormatOf(const std::string& path) {
    std::string ext = Lower(std::filesystem::path(path).extension().string());
    if (ext == ".png") return Format::Png;
    if (ext == ".jpg" || ext == ".jpeg") return Format::Jpeg;
    return std::nullopt;
}

bool Image::Save(const std::string& path, Format format, std::string* error) const {
    // Encoded whole in memory first: the file is replaced only once every byte is on disk, so a
    // full disk leaves the old picture as it was.
    std::string bytes;
    if (!Encode(format, bytes, error)) return false;
    return Files::WriteAtomic(path, bytes, error);
}

bool Image::SavePng(const std::string& path, std::string* error) const { return Save(path, Format::Png, error); }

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
