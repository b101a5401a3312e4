#pragma once
// OpenAL, opened when a sound device or a capture is first asked for: a headless ride without
// --audio-out never loads it, nor the sound server libraries behind it.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <string>

namespace skarvel::audio {

// The entry points the engine uses, named without their "al" prefix; the extensions' come from
// alcGetProcAddress as before.
struct AlApi {
    decltype(&::alBufferData) BufferData = nullptr;
    decltype(&::alDeleteBuffers) DeleteBuffers = nullptr;
    decltype(&::alDeleteSources) DeleteSources = nullptr;
    decltype(&::alGenBuffers) GenBuffers = nullptr;
    decltype(&::alGenSources) GenSources = nullptr;
    decltype(&::alGetError) GetError = nullptr;
    decltype(&::alGetSourcei) GetSourcei = nullptr;
    decltype(&::alListenerf) Listenerf = nullptr;
    decltype(&::alSourcePause) SourcePause = nullptr;
    decltype(&::alSourcePlay) SourcePlay = nullptr;
    decltype(&::alSourceStop) SourceStop = nullptr;
    decltype(&::alSourcef) Sourcef = nullptr;
    decltype(&::alSourcei) Sourcei = nullptr;
    decltype(&::alcCloseDevice) cCloseDevice = nullptr;
    decltype(&::alcCreateContext) cCreateContext = nullptr;
    decltype(&::alcDestroyContext) cDestroyContext = nullptr;
    decltype(&::alcGetIntegerv) cGetIntegerv = nullptr;
    decltype(&::alcGetProcAddress) cGetProcAddress = nullptr;
    decltype(&::alcIsExtensionPresent) cIsExtensionPresent = nullptr;
    decltype(&::alcMakeContextCurrent) cMakeContextCurrent = nullptr;
    decltype(&::alcOpenDevice) cOpenDevice = nullptr;
};

// The loaded library, or null with *error saying why. The first call decides.
const AlApi* OpenAl(std::string* error = nullptr);

}  // namespace skarvel::audio
