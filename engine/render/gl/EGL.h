#pragma once
// EGL, loaded from libEGL.so.1 when the first headless context is made rather than linked.
#define EGL_EGL_PROTOTYPES 0  // types, enums and pointer types only
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

namespace skarvel::gl {

// The entry points the headless context uses, named without their "egl" prefix (extensions come
// from GetProcAddress).
struct EglApi {
    PFNEGLBINDAPIPROC BindAPI = nullptr;
    PFNEGLCHOOSECONFIGPROC ChooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC CreateContext = nullptr;
    PFNEGLGETERRORPROC GetError = nullptr;
    PFNEGLGETPROCADDRESSPROC GetProcAddress = nullptr;
    PFNEGLINITIALIZEPROC Initialize = nullptr;
    PFNEGLMAKECURRENTPROC MakeCurrent = nullptr;
};

// The loaded library, or null with *error saying why. The first call decides.
const EglApi* Egl(std::string* error = nullptr);

}  // namespace skarvel::gl
