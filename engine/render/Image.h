#pragma once
// RGBA8 pictures in memory (rows top-down), read from PNG files and written to PNG or JPEG files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarvel {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }

    enum class Format { Png, Jpeg };
    // The format a file name asks for (.png, .jpg, .jpeg); none for any other.
    static std::optional<Format> FormatOf(const std::string& path);
    bool Encode(Format format, std::string& out, std::string* error = nullptr) const;
    // Written through a temporary file and a rename, so a crash or a full disk never leaves half
    // a picture; false (the old file untouched) when any write fails.
    bool Save(const std::string& path, Format format, std::string* error = nullptr) const;
    bool SavePng(const std::string& path, std::string* error = nullptr) const;
    static bool LoadPng(const std::string& path, Image& out, std::string* error = nullptr);
};

// How far two pictures of the same size are apart: pixels whose largest channel difference exceeds
// `tolerance` (0..255), and the mean absolute channel difference.
struct ImageDifference {
    bool sameSize = false;
    int64_t differingPixels = 0;
    double meanDifference = 0;
    int maxDifference = 0;
};
ImageDifference CompareImages(const Image& a, const Image& b, int tolerance);

}  // namespace skarvel
