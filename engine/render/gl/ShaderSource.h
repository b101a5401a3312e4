#pragma once
// GLSL of the built-in programs: one source, specialised by a define per program. Written to the
// common subset of GLSL 3.30 core and GLSL ES 3.00.
#include <string>

namespace skarvel::gl {

enum class Program { Lit, Unlit, Sprite, Ghost, Text, Projector, Sky, AlphaBlit, Copy, Depth, Count };

// Full vertex and fragment sources for a program, with the version line for GL or GLES.
std::string VertexSource(Program p, bool gles);
std::string FragmentSource(Program p, bool gles);
const char* ProgramName(Program p);

}  // namespace skarvel::gl
