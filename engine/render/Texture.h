#pragma once
// Images the renderer samples: PNG files from the content folders, pictures made in code, and
// render targets that cameras draw into.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/Record.h"
#include "engine/core/Math.h"

namespace skarvel {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };
// Pixels held in memory (Texture2D) or a picture cameras draw into (RenderTexture).
enum class TextureKind { Image, Target };

class Texture : public Record {
public:
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

    virtual int width() const = 0;
    virtual int height() const = 0;
    TextureKind kind() const { return kind_; }
    // Increases when the pixels change, so the GPU copy is refreshed.
    uint64_t version() const { return version_; }

protected:
    explicit Texture(TextureKind kind) : kind_(kind) {}
    uint64_t version_ = 1;

private:
    TextureKind kind_;
};

// RGBA8 pixels, rows bottom-up as GL expects them.
class Texture2D : public Texture {
public:
    // PNG file under the content folders (e.g. "Textures/forest_ground.png").
    std::string file;

    Texture2D() : Texture(TextureKind::Image) {}
    Texture2D(int w, int h);

    // The texture of a PNG in the content folders, loaded once per path; null (logged) when the file
    // is missing or not an image. Headless runs only read the header until pixels are asked for.
    static Texture2D* Load(const std::string& path);
    // A blank texture owned by RenderResources.
    static Texture2D* Create(int width, int height, const Color& fill = Color::white());
    // Textures loaded by path are released by Engine::Reset.
    static void ClearCache();

    int width() const final {
        if (!headerRead_) ReadHeader();
        return width_;
    }
    int height() const final {
        if (!headerRead_) ReadHeader();
        return height_;
    }
    // Decodes the file when needed; false when it cannot be read.
    bool EnsurePixels() const;
    const std::vector<uint8_t>& pixels() const;
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);
    void SetPixels32(std::vector<uint8_t> rgba, int w, int h);
    // Decodes a PNG (or any format stb_image reads) held in memory.
    bool LoadImage(const std::vector<uint8_t>& bytes);
    void Apply() { ++version_; }

    template <class V> void Fields(V& v) {
        v("file", file);
        v("filterMode", filterMode);
        v("wrapMode", wrapMode);
    }

private:
    bool ReadHeader() const;
    mutable int width_ = 0, height_ = 0;
    mutable bool headerRead_ = false, pixelsRead_ = false, failed_ = false;
    mutable std::vector<uint8_t> pixels_;
};

// A colour (and optionally depth) target a camera renders into.
class RenderTexture : public Texture {
public:
    RenderTexture(int w, int h, int depthBits = 24) : Texture(TextureKind::Target), width_(w), height_(h), depth_(depthBits) {
        wrapMode = TextureWrapMode::Clamp;
    }
    static RenderTexture* Create(int width, int height, int depthBits = 24);

    int width() const override { return width_; }
    int height() const override { return height_; }
    int depth() const { return depth_; }
    void SetSize(int w, int h) {
        width_ = w;
        height_ = h;
        ++version_;
    }

private:
    int width_, height_, depth_;
};

}  // namespace skarvel
