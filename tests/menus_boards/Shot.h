#pragma once
// A headless GL device for the pictures, in its own file: the render picture type and the net
// layer's picture type share a name.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skarvel::boardstest::shot {

// Creates the device; false with a reason when there is no GL here.
bool Start(std::string* why);
void Stop();
// Writes the screen as last drawn to a PNG file; `look` (when given) sees its pixels first
// (RGBA, rows top-down).
bool Save(const std::string& path, std::string* why,
          const std::function<void(const uint8_t* rgba, int width, int height)>& look = {});

// A PNG of `height` rows, each of one colour (RGBA, top row first), `width` pixels wide.
std::string PngRows(int width, const std::vector<uint32_t>& rowColours);

}  // namespace skarvel::boardstest::shot
