#pragma once
// Turns the sources' state into sound through OpenAL Soft: on the default output device for the
// game, or into memory on the virtual clock (OpenAL Soft's loopback device) for headless captures.
// No device, a device that goes away, or a clip that does not decode means silence, logged once:
// the game runs on with the same source state either way.
#include <cstdint>
#include <vector>

namespace skarvel {

class AudioEngine {
public:
    // Opens the default output device. False (logged once) when none can be opened or when
    // SDL_AUDIODRIVER=dummy asks for no sound. Closes a capture.
    static bool OpenDevice();
    // Renders every frame's share of sound into memory: interleaved stereo float at `sampleRate`.
    // Closes an open device.
    static bool StartCapture(int sampleRate = 48000);
    // Ends the capture (or closes the device) and returns what was captured.
    static std::vector<float> Close();
    static bool deviceOpen();
    static bool capturing();
    static int captureRate();
    static const std::vector<float>& captured();

    // The whole output stops (the app lost focus), every source included.
    static void SetPaused(bool paused);
    static bool paused();
    // Silences the output without stopping anything.
    static void SetMuted(bool muted);
    static bool muted();

    // Advances sources and mixers by `seconds` of real time and renders a capture's share.
    // The engine calls it once per frame.
    static void Update(double seconds);
    // Forgets one-shots and playing voices (the engine reset; objects are gone).
    static void OnReset();

    // Seconds of processor time spent in Update with a backend open since it opened.
    static double mixSeconds();
    // Seconds of sound the capture holds.
    static double capturedSeconds();

    // Called by sources and clips going away.
    static void ReleaseSource(unsigned id, uint64_t generation);
    static void ReleaseBuffer(unsigned id, uint64_t generation);
};

}  // namespace skarvel
