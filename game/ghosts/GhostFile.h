#pragma once
// GhostFile: a recorded ride (vehicle, start pose, delta samples) and its file layout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarvel {

// A recorded ride: the vehicle, its starting pose, and 4-byte delta samples
// (frames, dx, dy, dr), in the "GHO" version 2 layout.
class GhostFile {
public:
    static constexpr int32_t capacity = 120000;

    std::optional<std::string> Vehicle;  // none: not a valid ghost
    int32_t OriginX = 0, OriginY = 0, OriginR = 0;
    // Recording: sample bytes written. Replaying: read position.
    int32_t count = 0;
    std::vector<int8_t> data;

    GhostFile() = default;
    explicit GhostFile(const std::string& path) { Read(path); }

    // Reads a ghost file. A missing or short file, other magic or another version leave it not
    // valid and return true; a file cut off inside its header or inside a sample returns false
    // with the reason.
    bool Read(const std::string& path, std::string* error = nullptr);
    // Reads from bytes in memory, with the same rules.
    bool ReadBytes(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

    void Add(int frames, int x, int y, int r);
    // The next sample, or none when the samples are used up.
    std::optional<std::array<int8_t, 4>> Get();
    // The serialized form: header and the first `count` sample bytes.
    const std::vector<uint8_t>& bytes();
    // Writes `bytes` atomically over `path`.
    bool Save(const std::string& path, std::string* error = nullptr);
    bool Valid() const { return Vehicle.has_value(); }
    explicit operator bool() const { return Valid(); }

private:
    std::vector<uint8_t> _bytes;
};

}  // namespace skarvel
