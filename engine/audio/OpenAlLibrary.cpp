#include "engine/audio/OpenAlLibrary.h"

#include "engine/platform/SharedLibrary.h"

namespace skarvel::audio {

const AlApi* OpenAl(std::string* error) {
    static SharedLibrary& library = *new SharedLibrary("libopenal.so.1", "libopenal1");
    static AlApi api;
    static const bool ok = [] {
        SharedLibrary& l = library;
        return l.Open() && l.Bind(api.BufferData, "alBufferData") && l.Bind(api.DeleteBuffers, "alDeleteBuffers") &&
               l.Bind(api.DeleteSources, "alDeleteSources") && l.Bind(api.GenBuffers, "alGenBuffers") &&
               l.Bind(api.GenSources, "alGenSources") && l.Bind(api.GetError, "alGetError") &&
               l.Bind(api.GetSourcei, "alGetSourcei") && l.Bind(api.Listenerf, "alListenerf") &&
               l.Bind(api.SourcePause, "alSourcePause") && l.Bind(api.SourcePlay, "alSourcePlay") &&
               l.Bind(api.SourceStop, "alSourceStop") && l.Bind(api.Sourcef, "alSourcef") &&
               l.Bind(api.Sourcei, "alSourcei") && l.Bind(api.cCloseDevice, "alcCloseDevice") &&
               l.Bind(api.cCreateContext, "alcCreateContext") && l.Bind(api.cDestroyContext, "alcDestroyContext") &&
               l.Bind(api.cGetIntegerv, "alcGetIntegerv") && l.Bind(api.cGetProcAddress, "alcGetProcAddress") &&
               l.Bind(api.cIsExtensionPresent, "alcIsExtensionPresent") &&
               l.Bind(api.cMakeContextCurrent, "alcMakeContextCurrent") && l.Bind(api.cOpenDevice, "alcOpenDevice");
    }();
    if (!ok && error) *error = library.error();
    return ok ? &api : nullptr;
}

}  // namespace skarvel::audio
