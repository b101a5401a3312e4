#pragma once
// A headless GL device for UI drawing tests, kept in its own file: the render picture type and the
// UI's Image component share a name, so no test includes both.
#include <cstdint>
#include <string>
#include <vector>

namespace skarvel::gl_screen {

// Creates the device (attached to the render system); false with a reason when there is no GL.
bool Start(std::string* why);
void Stop();

// The screen as last drawn, y up from the bottom (as UI rects are).
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows bottom-up
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};
bool Read(Shot& out);

}  // namespace skarvel::gl_screen
