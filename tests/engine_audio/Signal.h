/*
 * Measures captured test audio and makes test tones. The meters turn a window given in seconds
 * into frame indices at 48 kHz and cut it off at the end of the capture. The frequency search runs
 * the tone meter once per candidate, so its cost grows with both window length and step count.
 */
#pragma once
// Small measurements on captured stereo sound (interleaved float, left channel used).
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace skarvel::audiotest {

constexpr int Rate = 48000;

inline float Rms(const std::vector<float>& s, double from, double to) {
    size_t a = size_t(from * Rate), b = std::min(size_t(to * Rate), s.size() / 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(s[2 * i]) * s[2 * i];
    return b > a ? float(std::sqrt(sum / double(b - a))) : 0.0f;
}

// Amplitude of one frequency in a window (Goertzel).
inline float ToneLevel(const std::vector<float>& s, double from, double to, double hz) {
    size_t a = size_t(from * Rate), b = std::min(size_t(to * Rate), s.size() / 2);
    const double w = 2 * M_PI * hz / Rate, c = 2 * std::cos(w);
    double p1 = 0, p2 = 0;
    for (size_t i = a; i < b; ++i) {
        double p = s[2 * i] + c * p1 - p2;
        p2 = p1;
        p1 = p;
    }
    const double n = double(b - a);
    // Scaling by 2 / n turns the filter's magnitude into a peak amplitude: a sine of amplitude 0.5
    // over whole periods reads about 0.5. The max() keeps a tiny negative rounding error out of
    // the root.
    return n > 0 ? float(2 * std::sqrt(std::max(0.0, p1 * p1 + p2 * p2 - c * p1 * p2)) / n) : 0.0f;
}

// The strongest frequency between lo and hi in steps of `step` Hz.
inline double Dominant(const std::vector<float>& s, double from, double to, double lo, double hi, double step = 5) {
    // Starting below zero lets the first candidate win even on silence, which therefore returns
    // lo.
    double best = lo, level = -1;
    for (double f = lo; f <= hi; f += step)
        if (float l = ToneLevel(s, from, to, f); l > level) level = l, best = f;
    return best;
}

// The result is mono, while the meters above expect two samples per frame, so it can't be passed
// to them directly.
inline std::vector<float> Tone(double hz, double seconds, float amplitude = 0.5f, int rate = Rate) {
    std::vector<float> out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i) out[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

inline void MakeTone(AudioClip& clip, double hz, double seconds, float amplitude = 0.5f) {
    clip.SetSamples(Tone(hz, seconds, amplitude), 1, Rate);
}

}  // namespace skarvel::audiotest
