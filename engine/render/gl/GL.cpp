#define SKARVEL_GL_DEFINING  // the pointers under their own names here
#include "engine/render/gl/GL.h"

#include "engine/platform/SharedLibrary.h"
#include "engine/render/gl/EGL.h"

#define SKARVEL_GL_DEFINE(name, type) type skarvel_##name = nullptr;
SKARVEL_GL_FUNCTIONS(SKARVEL_GL_DEFINE)
#undef SKARVEL_GL_DEFINE

namespace skarvel::gl {

bool LoadGL(std::string* error) {
    // libOpenGL is the vendor-neutral library: its functions reach the current context, made by
    // EGL or by the window's GLX, desktop GL or GLES.
    static SharedLibrary& library = *new SharedLibrary("libOpenGL.so.0", "libopengl0");
    static const bool ok = [] {
        if (!library.Open()) return false;
        bool all = true;
#define SKARVEL_GL_BIND(name, type) all = library.Bind(skarvel_##name, #name) && all;
        SKARVEL_GL_FUNCTIONS(SKARVEL_GL_BIND)
#undef SKARVEL_GL_BIND
        return all;
    }();
    if (!ok && error) *error = library.error();
    return ok;
}

const EglApi* Egl(std::string* error) {
    static SharedLibrary& library = *new SharedLibrary("libEGL.so.1", "libegl1");
    static EglApi api;
    static const bool ok = [] {
        SharedLibrary& l = library;
        return l.Open() && l.Bind(api.BindAPI, "eglBindAPI") && l.Bind(api.ChooseConfig, "eglChooseConfig") &&
               l.Bind(api.CreateContext, "eglCreateContext") && l.Bind(api.GetError, "eglGetError") &&
               l.Bind(api.GetProcAddress, "eglGetProcAddress") && l.Bind(api.Initialize, "eglInitialize") &&
               l.Bind(api.MakeCurrent, "eglMakeCurrent");
    }();
    if (!ok && error) *error = library.error();
    return ok ? &api : nullptr;
}

}  // namespace skarvel::gl
