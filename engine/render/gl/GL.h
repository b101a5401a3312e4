#pragma once
// GL entry points: libOpenGL exports the whole core API, so no loader is needed. Code sticks to what
// GLES 3.0 also has, so the same calls run on a GLES context.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
