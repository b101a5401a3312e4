#include "engine/render/Texture.h"

#include <algorithm>
#include <map>
#include <memory>

#include <stb_image.h>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/render/RenderResources.h"

namespace skarvel {

namespace {
std::map<std::string, std::unique_ptr<Texture2D>>& Cache() {
    static std::map<std::string, std::unique_ptr<Texture2D>> cache;
    return cache;
}
uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
}  // namespace

Texture2D::Texture2D(int w, int h) : Texture(TextureKind::Image), width_(std::max(1, w)), height_(std::max(1, h)) {
    headerRead_ = pixelsRead_ = true;
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 255);
}

Texture2D* Texture2D::Load(const std::string& path) {
    auto& c = Cache();
    if (auto it = c.find(path); it != c.end()) return it->second.get();
    if (Resources::FindFile(path).empty()) {
        Log::Error("Texture ", path, " not found in the content folders");
        return nullptr;
    }
    auto t = std::make_unique<Texture2D>();
    t->file = path;
    t->name = path;
    t->resourcePath = path;
    if (!t->ReadHeader()) return nullptr;
    Texture2D* raw = t.get();
    c[path] = std::move(t);
    return raw;
}

Texture2D* Texture2D::Create(int width, int height, const Color& fill) {
    Texture2D* t = RenderResources::Create<Texture2D>(width, height);
    for (size_t i = 0; i < t->pixels_.size(); i += 4) {
        t->pixels_[i] = ToByte(fill.r);
        t->pixels_[i + 1] = ToByte(fill.g);
        t->pixels_[i + 2] = ToByte(fill.b);
        t->pixels_[i + 3] = ToByte(fill.a);
    }
    return t;
}

void Texture2D::ClearCache() { Cache().clear(); }

bool Texture2D::ReadHeader() const {
    if (headerRead_) return !failed_;
    headerRead_ = true;
    std::string full = Resources::FindFile(file);
    int w = 0, h = 0, comp = 0;
    if (full.empty() || !stbi_info(full.c_str(), &w, &h, &comp)) {
        Log::Error("Texture ", file, " is not a readable image");
        failed_ = true;
        return false;
    }
    width_ = w;
    height_ = h;
    return true;
}

bool Texture2D::EnsurePixels() const {
    if (pixelsRead_) return !failed_;
    pixelsRead_ = true;
    if (!ReadHeader()) return false;
    std::string full = Resources::FindFile(file);
    int w = 0, h = 0, comp = 0;
    // Rows bottom-up, the order GL uploads them in.
    stbi_set_flip_vertically_on_load_thread(1);
    unsigned char* data = stbi_load(full.c_str(), &w, &h, &comp, 4);
    stbi_set_flip_vertically_on_load_thread(0);
    if (!data) {
        Log::Error("Texture ", file, ": ", stbi_failure_reason());
        failed_ = true;
        return false;
    }
    width_ = w;
    height_ = h;
    pixels_.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

const std::vector<uint8_t>& Texture2D::pixels() const {
    EnsurePixels();
    return pixels_;
}

Color Texture2D::GetPixel(int x, int y) const {
    if (!EnsurePixels() || width_ <= 0 || height_ <= 0) return Color::clear();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
    if (!EnsurePixels() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

void Texture2D::SetPixels32(std::vector<uint8_t> rgba, int w, int h) {
    if (w <= 0 || h <= 0 || rgba.size() != size_t(w) * size_t(h) * 4) {
        Log::Error("Texture ", name, ": pixel buffer does not match ", w, "x", h);
        return;
    }
    pixels_ = std::move(rgba);
    width_ = w;
    height_ = h;
    headerRead_ = pixelsRead_ = true;
    failed_ = false;
    ++version_;
}

bool Texture2D::LoadImage(const std::vector<uint8_t>& bytes) {
    int w = 0, h = 0, comp = 0;
    stbi_set_flip_vertically_on_load_thread(1);
    unsigned char* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
    stbi_set_flip_vertically_on_load_thread(0);
    if (!data) return false;
    SetPixels32(std::vector<uint8_t>(data, data + size_t(w) * size_t(h) * 4), w, h);
    stbi_image_free(data);
    return true;
}

RenderTexture* RenderTexture::Create(int width, int height, int depthBits) {
    return RenderResources::Create<RenderTexture>(std::max(1, width), std::max(1, height), depthBits);
}

}  // namespace skarvel
