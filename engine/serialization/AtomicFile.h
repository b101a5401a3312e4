#pragma once
// Whole-file reads and atomic replacement, for the game's small stored files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace skarvel {

// The file's bytes; nullopt with a reason when it cannot be read or is larger than maxBytes.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, std::string* error = nullptr,
                                                  size_t maxBytes = size_t{64} << 20);

// Replaces the file at path with bytes so that a crash leaves either the old file or the new
// one, never a part: a temporary file beside it is written, flushed to disk and renamed over
// it. On failure the old file is untouched and the temporary file removed.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace skarvel
