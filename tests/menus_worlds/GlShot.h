#pragma once
// A headless GL device for the picture test, in its own file: the render picture type and the UI's
// image component share a name.
#include <string>

namespace skarvel::worldstest::glshot {

// Creates the device; false with a reason when there is no GL here.
bool Start(std::string* why);
void Stop();
// Writes the screen as last drawn to a PNG file.
bool Save(const std::string& path, std::string* why);

}  // namespace skarvel::worldstest::glshot
